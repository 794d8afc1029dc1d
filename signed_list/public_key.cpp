/*
 * Reads a minisign public key file in order: the size cap, two lines split with one kind of line
 * end, and the untrusted comment prefix. The second line must decode to exactly kEncodedKeyBytes
 * with the Ed algorithm, and its id and key are then copied out.
 */
#include "signed_list/public_key.h"

#include <algorithm>
#include <vector>

#include "signed_list/base64.h"
#include "signed_list/lines.h"
#include "signed_list/minisign_form.h"

namespace tarvel::signed_list {
namespace {

constexpr std::size_t kKeyFileLines = 2;
constexpr std::size_t kEncodedKeyBytes = kAlgorithmBytes + kKeyIdBytes + kEd25519PublicKeyBytes;

}  // namespace

std::optional<PublicKey> ParsePublicKeyFile(std::string_view text) {
    if (text.size() > kMaxPublicKeyFileBytes) return std::nullopt;
    const std::optional<std::vector<std::string_view>> lines = SplitLines(text);
    if (!lines || lines->size() != kKeyFileLines) return std::nullopt;
    if (!(*lines)[0].starts_with(kUntrustedCommentPrefix)) return std::nullopt;
    const auto encoded = DecodeBase64Exact<kEncodedKeyBytes>((*lines)[1]);
    if (!encoded || !IsAlgorithm(*encoded, kAlgorithmEd25519)) return std::nullopt;

    PublicKey key;
    // The id sits after the two algorithm bytes and the key after the id: bytes 2 to 9, then 10 to
    // 41.
    const auto idStart = encoded->begin() + kAlgorithmBytes;
    std::copy(idStart, idStart + kKeyIdBytes, key.id.begin());
    std::copy(idStart + kKeyIdBytes, encoded->end(), key.key.begin());
    return key;
}

}  // namespace tarvel::signed_list
