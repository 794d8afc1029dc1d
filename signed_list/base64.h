// Strict base64 (RFC 4648, section 4: the standard alphabet with padding), as
// minisign writes its keys and signatures. Only the canonical form of some
// bytes reads: no blanks or line breaks inside, a length that is a multiple
// of four, "=" only as the one or two padding characters at the end, and the
// bits the last character carries beyond the data all zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvel::signed_list {

// The bytes `text` encodes; nullopt when it is not canonical base64.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

// The bytes `text` encodes when they are exactly `N`.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> DecodeBase64Exact(std::string_view text) {
    const std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(text);
    if (!bytes || bytes->size() != N) return std::nullopt;
    std::array<std::uint8_t, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = (*bytes)[i];
    return out;
}

}  // namespace tarvel::signed_list
