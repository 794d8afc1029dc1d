// Why the calling thread's last operation failed, in the words of the
// library underneath: OpenSSL's reason for a TLS handshake or channel that
// failed ("certificate has expired"), beside the error code it failed with.
// Every operation of inet.h starts without one (InternetGetLastResponseInfoA,
// which reports on the last one, aside), and a reason is handed out only for
// the code it came with: it is the reason of the latest failure on this
// thread, or none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/kernel/win_types.h"

namespace tarvel::inet {

// How long a reason is kept at most, in bytes; a longer one is cut at a
// UTF-8 character boundary and ends with "…".
constexpr std::size_t kMostDetailBytes = 200;

// The reason the calling thread's last operation failed with `error`; empty
// when that operation did not fail with `error`, or told no reason.
std::string LastErrorDetail(DWORD error);

// For the library: forgets the calling thread's reason (at the start of an
// operation), and records one for a failure with `error`, control
// characters as spaces, cut to kMostDetailBytes.
void ClearErrorDetail();
void SetErrorDetail(DWORD error, std::string_view reason);

}  // namespace tarvel::inet
