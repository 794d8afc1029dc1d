// Ed25519 signature checks (RFC 8032, pure Ed25519: the whole message at once).
#pragma once

#include <cstdint>
#include <span>

#include "signed_list/types.h"

namespace tarvel::signed_list {

// Whether `signature` is `key`'s over `message`; false too when OpenSSL
// refuses the key.
bool VerifyEd25519(const Ed25519PublicKey& key, const Ed25519Signature& signature,
                   std::span<const std::uint8_t> message);

}  // namespace tarvel::signed_list
