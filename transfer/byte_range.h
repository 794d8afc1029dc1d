// A run of bytes of a file: [begin, end).
#pragma once

#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

struct ByteRange {
    ULONGLONG begin = 0;
    ULONGLONG end = 0;  // one past the last byte
    bool operator==(const ByteRange&) const = default;
};

}  // namespace tarvel::transfer
