#include "inet/secret_mask.h"

namespace tarvel::inet {
namespace {
constexpr unsigned char kFirstNonAscii = 0x80;

// What a byte can be part of: an ASCII word (letters and digits), a run of
// other characters, or neither (spaces, punctuation, controls).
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
}  // namespace

std::string WithoutSecret(std::string_view text, std::string_view secret) {
    if (secret.size() < kShortestMaskedSecret) return std::string(text);
    std::string result;
    std::size_t copied = 0;
    for (auto at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1)) {
        if (at < copied || !StandsAlone(text, at, secret.size())) continue;
        result.append(text.substr(copied, at - copied));
        result += kSecretMask;
        copied = at + secret.size();
    }
    result.append(text.substr(copied));
    return result;
}

}  // namespace tarvel::inet
