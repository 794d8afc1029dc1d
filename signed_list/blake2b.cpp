/*
 * Computes BLAKE2b-512 through OpenSSL's EVP digest interface in one pass of init, update and
 * final, and the owning handle frees the context on every path.
 */
#include "signed_list/blake2b.h"

#include "signed_list/openssl_handles.h"

namespace tarvel::signed_list {

std::optional<Blake2b512Digest> Blake2b512(std::span<const std::uint8_t> bytes) {
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    Blake2b512Digest digest;
    unsigned int length = 0;
    // A failure at any step, or a digest length other than the array's size, gives nullopt rather
    // than a partly filled digest.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_blake2b512(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace tarvel::signed_list
