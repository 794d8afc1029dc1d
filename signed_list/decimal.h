// Unsigned decimals as the comment and the state file write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvel::signed_list {

constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only (at least one; no sign, no blanks; leading zeros allowed), no
// larger than UINT64_MAX.
constexpr std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    constexpr std::uint64_t kBase = 10;
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!IsDecimalDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / kBase) return std::nullopt;
        value = value * kBase + digit;
    }
    return value;
}

}  // namespace tarvel::signed_list
