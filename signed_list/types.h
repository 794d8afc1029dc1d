// The fixed-size byte strings of minisign's keys and signatures, and of the
// digests around them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvel::signed_list {

inline constexpr std::size_t kKeyIdBytes = 8;
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;
inline constexpr std::size_t kBlake2b512Bytes = 64;
inline constexpr std::size_t kSha256Bytes = 32;

using KeyId = std::array<std::uint8_t, kKeyIdBytes>;
using Ed25519PublicKey = std::array<std::uint8_t, kEd25519PublicKeyBytes>;
using Ed25519Signature = std::array<std::uint8_t, kEd25519SignatureBytes>;
using Blake2b512Digest = std::array<std::uint8_t, kBlake2b512Bytes>;
using Sha256Digest = std::array<std::uint8_t, kSha256Bytes>;

// The bytes of a text, as the digests and signatures take them.
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The bytes of a byte string, as the parsers take them.
inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tarvel::signed_list
