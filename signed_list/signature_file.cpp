/*
 * Parses a minisign signature file into its algorithm, key id, signature, trusted comment text and
 * global signature. ParseSignatureFile checks the size cap, the four lines and both comment
 * prefixes before decoding anything. ReadSignatureLine then fills the first three fields from line
 * two, and the last line gives the global signature.
 */
#include "signed_list/signature_file.h"

#include <algorithm>
#include <vector>

#include "signed_list/base64.h"
#include "signed_list/lines.h"
#include "signed_list/minisign_form.h"

namespace tarvel::signed_list {
namespace {

constexpr std::size_t kSignatureFileLines = 4;
constexpr std::size_t kEncodedSignatureBytes = kAlgorithmBytes + kKeyIdBytes + kEd25519SignatureBytes;

// Indices into the four split lines, in file order.
enum Line : std::size_t { untrustedComment, signatureLine, trustedComment, globalSignatureLine };

std::optional<SignatureAlgorithm> AlgorithmOf(std::span<const std::uint8_t> encoded) {
    // The comparison is case-sensitive, so "ED" and "Ed" choose different algorithms and any other
    // pair is refused.
    if (IsAlgorithm(encoded, kAlgorithmEd25519Prehashed)) return SignatureAlgorithm::prehashed;
    if (IsAlgorithm(encoded, kAlgorithmEd25519)) return SignatureAlgorithm::legacy;
    return std::nullopt;
}

// Line 2 read into `out`'s algorithm, key id and signature.
bool ReadSignatureLine(std::string_view line, SignatureFile& out) {
    const auto encoded = DecodeBase64Exact<kEncodedSignatureBytes>(line);
    if (!encoded) return false;
    const std::optional<SignatureAlgorithm> algorithm = AlgorithmOf(*encoded);
    if (!algorithm) return false;
    out.algorithm = *algorithm;
    // The 74 bytes split into 2 for the algorithm, 8 for the id, and the 64-byte signature running
    // to the end.
    const auto idStart = encoded->begin() + kAlgorithmBytes;
    std::copy(idStart, idStart + kKeyIdBytes, out.keyId.begin());
    std::copy(idStart + kKeyIdBytes, encoded->end(), out.signature.begin());
    return true;
}

}  // namespace

std::optional<SignatureFile> ParseSignatureFile(std::string_view text) {
    if (text.size() > kMaxSignatureFileBytes) return std::nullopt;
    const std::optional<std::vector<std::string_view>> lines = SplitLines(text);
    if (!lines || lines->size() != kSignatureFileLines) return std::nullopt;
    if (!(*lines)[untrustedComment].starts_with(kUntrustedCommentPrefix)) return std::nullopt;
    if (!(*lines)[trustedComment].starts_with(kTrustedCommentPrefix)) return std::nullopt;

    SignatureFile file;
    if (!ReadSignatureLine((*lines)[signatureLine], file)) return std::nullopt;
    // Only the prefix is dropped; the rest of the line, blanks included, is kept byte for byte.
    file.trustedComment = std::string((*lines)[trustedComment].substr(kTrustedCommentPrefix.size()));
    const auto global = DecodeBase64Exact<kEd25519SignatureBytes>((*lines)[globalSignatureLine]);
    if (!global) return std::nullopt;
    file.globalSignature = *global;
    return file;
}

}  // namespace tarvel::signed_list
