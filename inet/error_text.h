// What an error code means, in a few words of Traditional Chinese for a
// failure message: every code this library defines (inet.h), and the system
// codes of win_types.h. A local file's errno reaches a message as the system
// code the kernel layer maps it to (ENOSPC 112, EACCES 5, EROFS 19, ...), so
// those are the codes described for it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/kernel/win_types.h"

namespace tarvel::inet {

struct ErrorText {
    DWORD code;
    std::string_view name;         // the constant's name, e.g. "ERROR_INTERNET_INVALID_CA"
    std::string_view description;  // UTF-8, at most kMostDescriptionCharacters characters
};

// A description fits on one line of a message box beside the message and
// the code: at most this many characters (a CJK character is two columns).
constexpr std::size_t kMostDescriptionCharacters = 16;

// Every described code, in ascending order of code.
std::span<const ErrorText> ErrorTexts();

// The entry of `code`; null for a code without one.
const ErrorText* FindErrorText(DWORD code);

// What `code` means; empty for a code without a description.
std::string_view ErrorDescription(DWORD code);

}  // namespace tarvel::inet
