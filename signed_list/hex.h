// Hex digits in one case only: sha256sum writes lower case, minisign's key
// ids are shown in upper case, and neither list is read in the other case.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvel::signed_list {

enum class HexCase { lower, upper };

inline constexpr std::string_view kLowerHexDigits = "0123456789abcdef";
inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";

constexpr std::optional<std::uint8_t> HexDigit(char c, HexCase letters) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    const char first = letters == HexCase::lower ? 'a' : 'A';
    if (c >= first && c <= first + 5) return static_cast<std::uint8_t>(c - first + 10);
    return std::nullopt;
}

// Two digits, the high nibble first.
constexpr std::optional<std::uint8_t> HexByte(std::string_view twoDigits, HexCase letters) {
    if (twoDigits.size() != 2) return std::nullopt;
    const std::optional<std::uint8_t> high = HexDigit(twoDigits[0], letters);
    const std::optional<std::uint8_t> low = HexDigit(twoDigits[1], letters);
    if (!high || !low) return std::nullopt;
    return static_cast<std::uint8_t>(*high << 4 | *low);
}

// `bytes` as two digits each, in the order given.
inline std::string HexText(std::span<const std::uint8_t> bytes, HexCase letters) {
    const std::string_view digits = letters == HexCase::lower ? kLowerHexDigits : kUpperHexDigits;
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

}  // namespace tarvel::signed_list
