/*
 * Feeds bytes through an OpenSSL SHA-256 context. m_failed latches the first failure, after which
 * Update does nothing and Final returns nullopt.
 */
#include "signed_list/sha256_hasher.h"

#include <openssl/crypto.h>

namespace tarvel::signed_list {

Sha256Hasher::Sha256Hasher() : m_context(EVP_MD_CTX_new()) {
    m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1;
}

void Sha256Hasher::Update(std::span<const std::uint8_t> bytes) {
    if (m_failed || !m_context) return;
    if (EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size()) != 1) m_failed = true;
}

std::optional<Sha256Digest> Sha256Hasher::Final() {
    if (m_failed || !m_context) return std::nullopt;
    Sha256Digest digest;
    unsigned int length = 0;
    const bool done = EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) == 1 && length == digest.size();
    // The context is freed after finishing, success or not, so a later Update or Final finds it
    // null and does nothing.
    m_context.reset();
    if (!done) return std::nullopt;
    return digest;
}

bool DigestEquals(const Sha256Digest& listed, const Sha256Digest& computed) {
    return CRYPTO_memcmp(listed.data(), computed.data(), listed.size()) == 0;
}

}  // namespace tarvel::signed_list
