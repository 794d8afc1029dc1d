// The one failure message a transfer ends with: a transfer message whose %1
// is an error code with what it means, or, for ERROR_INTERNET_EXTENDED_ERROR,
// a line feed followed by the server's last reply. Every other message
// with a code shows it the same way (CodeText).
#pragma once

#include <cstddef>

#include "platform/kernel/cstring.h"
#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

// The error code that says "the server's last reply tells why".
constexpr DWORD kExtendedError = 12003;

// An error code's number: in signed decimal, so that 0x80000005 reads
// -2147483643.
CString DecimalCode(DWORD code);

// An error code as every message shows it: the number, which support asks
// for, then in parentheses what it means (inet's table of descriptions) and,
// when the library told why, its reason after a colon:
// "12045 (伺服器憑證不受信任：certificate has expired)". A code without a
// description shows its number alone (or with the reason alone).
CString CodeText(DWORD code, const char* reason = nullptr);

// What a message's %1 becomes: CodeText, or for kExtendedError a line feed
// and the server's reply (no code, no reason).
CString FailureDetail(DWORD code, const char* serverReply, const char* reason = nullptr);
CString FailureText(UINT messageId, DWORD code, const char* serverReply, const char* reason = nullptr);

// `text` with `secret` masked where it stands as a token of its own
// (inet/secret_mask.h): "530 Login incorrect for ***", but "426 Connection
// reset by peer" for the password "p".
CString WithoutSecret(const CString& text, const CString& secret);

// How much of a server's reply a failure message shows at most: a message
// box lays out whatever it is given, and a server may send megabytes.
constexpr std::size_t kShownReplyLines = 8;
constexpr std::size_t kShownReplyBytes = 2048;
// Marks where a shown reply was cut.
constexpr const char* kCutMark = "…";

// `reply` cut to its first kShownReplyLines lines (a line ends with LF or
// CR LF) and kShownReplyBytes bytes, at a UTF-8 character boundary and never
// between CR and LF, followed by kCutMark where anything was cut. A reply
// within both bounds comes back unchanged.
CString BoundedReply(const CString& reply);

// A server reply fit for a failure message: `secret` masked (empty: nothing
// to mask), then bounded, so that no part of a cut secret can show.
CString ReplyToShow(const CString& reply, const CString& secret);

}  // namespace tarvel::transfer
