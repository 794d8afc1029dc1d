/*
 * Verifies pure Ed25519 with OpenSSL. It builds an EVP key from the raw public key bytes,
 * initialises a verify context with no digest, as Ed25519 needs, and checks the whole message in
 * one call.
 */
#include "signed_list/ed25519.h"

#include "signed_list/openssl_handles.h"

namespace tarvel::signed_list {

bool VerifyEd25519(const Ed25519PublicKey& key, const Ed25519Signature& signature,
                   std::span<const std::uint8_t> message) {
    const EvpPkeyPtr publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!publicKey || !context) return false;
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) return false;
    // Only a return of exactly 1 counts as valid. Both 0 for a wrong signature and negative error
    // codes become false.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace tarvel::signed_list
