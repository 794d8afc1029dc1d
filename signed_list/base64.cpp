#include "signed_list/base64.h"

namespace tarvel::signed_list {
namespace {

constexpr std::size_t kCharsPerGroup = 4;
constexpr std::size_t kMaxPadding = 2;
constexpr unsigned kBitsPerChar = 6;
constexpr unsigned kBitsPerByte = 8;
constexpr char kPad = '=';

// The six bits a character stands for; nullopt outside the alphabet.
constexpr std::optional<std::uint32_t> Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return std::nullopt;
}

std::size_t PaddingAtEnd(std::string_view text) {
    std::size_t padding = 0;
    while (padding < kMaxPadding && padding < text.size() && text[text.size() - 1 - padding] == kPad) ++padding;
    return padding;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    if (text.size() % kCharsPerGroup != 0) return std::nullopt;
    // A third "=" or one inside is outside the alphabet below.
    const std::string_view digits = text.substr(0, text.size() - PaddingAtEnd(text));
    std::vector<std::uint8_t> out;
    out.reserve(digits.size() * kBitsPerChar / kBitsPerByte);
    std::uint32_t pending = 0;  // bits read but not yet a whole byte
    unsigned pendingBits = 0;
    for (const char c : digits) {
        const std::optional<std::uint32_t> sextet = Sextet(c);
        if (!sextet) return std::nullopt;
        pending = pending << kBitsPerChar | *sextet;
        pendingBits += kBitsPerChar;
        if (pendingBits >= kBitsPerByte) {
            pendingBits -= kBitsPerByte;
            out.push_back(static_cast<std::uint8_t>(pending >> pendingBits));
            pending &= (1u << pendingBits) - 1;
        }
    }
    // The bits past the last byte are zero in the canonical form.
    if (pending != 0) return std::nullopt;
    return out;
}

}  // namespace tarvel::signed_list
