// The one failure message a transfer ends with: a transfer message whose %1
// is an error code in signed decimal, or, for ERROR_INTERNET_EXTENDED_ERROR,
// a line feed followed by the server's last reply.
#pragma once

#include "platform/kernel/cstring.h"
#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

// The error code that says "the server's last reply tells why".
constexpr DWORD kExtendedError = 12003;

CString FailureDetail(DWORD code, const char* serverReply);
CString FailureText(UINT messageId, DWORD code, const char* serverReply);

// `text` with every occurrence of `secret` masked. Secrets shorter than four
// characters are left alone: masking them would mangle ordinary words.
CString WithoutSecret(const CString& text, const CString& secret);

}  // namespace tarvel::transfer
