// A minisign signature file (minisign -S writes FILE.minisig):
//   untrusted comment: <free text>
//   <base64 of 74 bytes: the algorithm (2 bytes), the key id (8), the signature (64)>
//   trusted comment: <text>
//   <base64 of 64 bytes: the global signature, over the signature and the text>
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "signed_list/types.h"

namespace tarvel::signed_list {

// Four short lines; minisign's own trusted comments stay far below this.
inline constexpr std::size_t kMaxSignatureFileBytes = 4096;

enum class SignatureAlgorithm {
    prehashed,  // "ED": over the BLAKE2b-512 digest of the file
    legacy,     // "Ed": over the file's bytes themselves (minisign -S -l)
};

struct SignatureFile {
    SignatureAlgorithm algorithm = SignatureAlgorithm::prehashed;
    KeyId keyId{};
    Ed25519Signature signature{};
    std::string trustedComment;  // the text after "trusted comment: ", without the line end
    Ed25519Signature globalSignature{};
};

// The signature of a file's text, its four lines ending alike (SplitLines);
// nullopt for anything else: a line more or less, a missing comment prefix,
// base64 that is not canonical or not exactly the length named above, or an
// algorithm other than the two.
std::optional<SignatureFile> ParseSignatureFile(std::string_view text);

}  // namespace tarvel::signed_list
