#include "transfer/failure_text.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "inet/error_text.h"

namespace tarvel::transfer {
namespace {
constexpr std::string_view kMask = "***";
// A UTF-8 character takes at most four bytes: three may follow its first.
constexpr int kMostFollowingBytes = 3;
constexpr unsigned char kFirstNonAscii = 0x80;

bool IsUtf8FollowingByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// What a byte can be part of: an ASCII word (letters and digits), a run of
// other characters (Chinese text runs on without spaces), or neither (spaces,
// punctuation, controls).
enum class WordKind { None, Ascii, NonAscii };

WordKind KindOf(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= kFirstNonAscii) return WordKind::NonAscii;
    const bool letterOrDigit =
        (value >= '0' && value <= '9') || (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
    return letterOrDigit ? WordKind::Ascii : WordKind::None;
}

// Whether two neighbouring bytes belong to one word.
bool Joined(char before, char after) {
    const WordKind kind = KindOf(before);
    return kind != WordKind::None && kind == KindOf(after);
}

// Whether the `length` bytes at `at` are a token of their own: neither end
// continues a word of the text around them.
bool StandsAlone(std::string_view text, std::size_t at, std::size_t length) {
    const std::size_t end = at + length;
    return (at == 0 || !Joined(text[at - 1], text[at])) && (end == text.size() || !Joined(text[end - 1], text[end]));
}

// Where the first `lines` lines of `text` end (npos: there are no more).
std::size_t EndOfLines(std::string_view text, std::size_t lines) {
    std::size_t end = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        const auto lineFeed = text.find('\n', end);
        if (lineFeed == std::string_view::npos) return std::string_view::npos;
        end = lineFeed + 1;
    }
    return end < text.size() ? end : std::string_view::npos;
}

// The longest prefix of `text` of at most `bytes` bytes that ends neither
// inside a UTF-8 character nor between CR and LF.
std::size_t CutAt(std::string_view text, std::size_t bytes) {
    std::size_t cut = bytes;
    for (int back = 0; back < kMostFollowingBytes && cut > 0 && IsUtf8FollowingByte(text[cut]); ++back) --cut;
    if (cut > 0 && text[cut - 1] == '\r' && text[cut] == '\n') --cut;
    return cut;
}
}  // namespace

CString DecimalCode(DWORD code) {
    CString text;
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
    if (!description.empty() && !why.empty()) text += "：";
    text += why;
    text += ")";
    return CString(std::move(text));
}

CString FailureDetail(DWORD code, const char* serverReply, const char* reason) {
    if (code == kExtendedError) return CString("\n") + (serverReply ? serverReply : "");
    return CodeText(code, reason);
}

CString FailureText(UINT messageId, DWORD code, const char* serverReply, const char* reason) {
    CString text;
    AfxFormatString1(text, messageId, FailureDetail(code, serverReply, reason));
    return text;
}

CString WithoutSecret(const CString& text, const CString& secret) {
    const std::string_view needle = secret.str();
    if (needle.size() < kShortestMaskedSecret) return text;
    const std::string_view source = text.str();
    std::string result;
    std::size_t copied = 0;
    for (auto at = source.find(needle); at != std::string_view::npos; at = source.find(needle, at + 1)) {
        if (at < copied || !StandsAlone(source, at, needle.size())) continue;
        result.append(source.substr(copied, at - copied));
        result += kMask;
        copied = at + needle.size();
    }
    if (copied == 0) return text;
    result.append(source.substr(copied));
    return CString(std::move(result));
}

CString BoundedReply(const CString& reply) {
    const std::string_view text = reply.str();
    std::size_t keep = std::min(EndOfLines(text, kShownReplyLines), text.size());
    if (keep > kShownReplyBytes) keep = CutAt(text, kShownReplyBytes);
    if (keep == text.size()) return reply;
    std::string shown(text.substr(0, keep));
    shown += kCutMark;
    return CString(std::move(shown));
}

CString ReplyToShow(const CString& reply, const CString& secret) { return BoundedReply(WithoutSecret(reply, secret)); }

}  // namespace tarvel::transfer
