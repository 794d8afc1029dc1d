// A minisign public key file (minisign -G writes it):
//   untrusted comment: <free text>
//   <base64 of 42 bytes: "Ed", the key id (8 bytes), the Ed25519 key (32 bytes)>
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "signed_list/types.h"

namespace tarvel::signed_list {

// A key file holds two short lines; anything larger is no key file.
inline constexpr std::size_t kMaxPublicKeyFileBytes = 1024;

struct PublicKey {
    KeyId id{};
    Ed25519PublicKey key{};
};

// The key of a file's text, its two lines ending alike (SplitLines); nullopt
// for anything else: another algorithm, a line more or less, a first line
// that is no untrusted comment, or a second that is not exactly 42 bytes
// of canonical base64.
std::optional<PublicKey> ParsePublicKeyFile(std::string_view text);

}  // namespace tarvel::signed_list
