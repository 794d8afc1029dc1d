/*
 * Builds the text a transfer failure ends with. An error code is shown as a signed decimal number
 * with its description and reason in parentheses. The extended error shows the server's reply
 * instead. Replies are masked first and then cut to a bounded number of lines and bytes.
 */
#include "transfer/failure_text.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "inet/error_text.h"
#include "inet/secret_mask.h"

namespace tarvel::transfer {
namespace {
// A UTF-8 character takes at most four bytes: three may follow its first.
constexpr int kMostFollowingBytes = 3;

bool IsUtf8FollowingByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where the first `lines` lines of `text` end (npos: there are no more).
std::size_t EndOfLines(std::string_view text, std::size_t lines) {
    std::size_t end = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        const auto lineFeed = text.find('\n', end);
        if (lineFeed == std::string_view::npos) return std::string_view::npos;
        end = lineFeed + 1;
    }
    // A text whose given lines reach its very end counts as uncut: "a\nb\n" with 2 lines gives
    // npos.
    return end < text.size() ? end : std::string_view::npos;
}

// The longest prefix of `text` of at most `bytes` bytes that ends neither
// inside a UTF-8 character nor between CR and LF.
std::size_t CutAt(std::string_view text, std::size_t bytes) {
    std::size_t cut = bytes;
    // text[cut] is the first byte left out. While it continues a UTF-8 character, the cut moves
    // back, at most three bytes. BoundedReply only calls this when the text is longer than
    // `bytes`, so the index is in range.
    for (int back = 0; back < kMostFollowingBytes && cut > 0 && IsUtf8FollowingByte(text[cut]); ++back) --cut;
    // A CR is not kept without the LF that follows it.
    if (cut > 0 && text[cut - 1] == '\r' && text[cut] == '\n') --cut;
    return cut;
}
}  // namespace

CString DecimalCode(DWORD code) {
    CString text;
    // The cast to int makes codes above 0x7FFFFFFF read as negative numbers.
    text.Format("%d", static_cast<int>(code));
    return text;
}

CString CodeText(DWORD code, const char* reason) {
    const std::string_view description = inet::ErrorDescription(code);
    const std::string_view why = reason != nullptr ? std::string_view(reason) : std::string_view();
    std::string text = DecimalCode(code).str();
    if (description.empty() && why.empty()) return CString(std::move(text));
    text += " (";
    text += description;
    // The separator appears only when there are both a description and a reason; with one of them,
    // it stands alone in the parentheses.
    if (!description.empty() && !why.empty()) text += "：";
    text += why;
    text += ")";
    return CString(std::move(text));
}

CString FailureDetail(DWORD code, const char* serverReply, const char* reason) {
    // No number or reason here: a line feed, then the reply. A null reply leaves just the line
    // feed.
    if (code == kExtendedError) return CString("\n") + (serverReply ? serverReply : "");
    return CodeText(code, reason);
}

CString FailureText(UINT messageId, DWORD code, const char* serverReply, const char* reason) {
    CString text;
    AfxFormatString1(text, messageId, FailureDetail(code, serverReply, reason));
    return text;
}

CString WithoutSecret(const CString& text, const CString& secret) {
    return CString(inet::WithoutSecret(text.str(), secret.str()));
}

CString BoundedReply(const CString& reply) {
    const std::string_view text = reply.str();
    // min turns npos (no cut by lines) into the whole text.
    std::size_t keep = std::min(EndOfLines(text, kShownReplyLines), text.size());
    if (keep > kShownReplyBytes) keep = CutAt(text, kShownReplyBytes);
    // Returns the given reply itself when nothing was cut.
    if (keep == text.size()) return reply;
    std::string shown(text.substr(0, keep));
    shown += kCutMark;
    return CString(std::move(shown));
}

CString ReplyToShow(const CString& reply, const CString& secret) { return BoundedReply(WithoutSecret(reply, secret)); }

}  // namespace tarvel::transfer
