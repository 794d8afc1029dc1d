// What minisign's key and signature files share: the comment prefixes and the
// two-byte algorithm names that lead the decoded key and signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvel::signed_list {

inline constexpr std::string_view kUntrustedCommentPrefix = "untrusted comment: ";
inline constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

inline constexpr std::size_t kAlgorithmBytes = 2;
// A key's algorithm, and a signature's in the legacy form over the file itself.
inline constexpr std::string_view kAlgorithmEd25519 = "Ed";
// A signature over the BLAKE2b-512 digest of the file.
inline constexpr std::string_view kAlgorithmEd25519Prehashed = "ED";

inline bool IsAlgorithm(std::span<const std::uint8_t> bytes, std::string_view algorithm) {
    return bytes.size() >= algorithm.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), algorithm.size()) == algorithm;
}

}  // namespace tarvel::signed_list
