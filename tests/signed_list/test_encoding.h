// Base64 writing for the tests, which build key and signature lines from
// chosen bytes; the library itself only reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::signed_list::test {

inline std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) group = group << 8 | (j < count ? bytes[i + j] : 0u);
        for (std::size_t j = 0; j < 4; ++j) {
            text.push_back(j <= count ? kAlphabet[(group >> (18 - 6 * j)) & 0x3f] : '=');
        }
    }
    return text;
}

// `text`'s bytes followed by `fill` repeated to `size` bytes in all.
inline std::vector<std::uint8_t> BytesOf(std::string_view text, std::size_t size, std::uint8_t fill) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.resize(size, fill);
    return bytes;
}

}  // namespace tarvel::signed_list::test
