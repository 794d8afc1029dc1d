// SHA-256 of a package taken as it is written, piece by piece, and the
// comparison of the result with the list's entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "signed_list/openssl_handles.h"
#include "signed_list/types.h"

namespace tarvel::signed_list {

class Sha256Hasher {
public:
    Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    // Adds the next bytes.
    void Update(std::span<const std::uint8_t> bytes);

    // The digest of all bytes added; the hasher takes no more after it.
    // nullopt when OpenSSL failed at any step, or Final came before.
    std::optional<Sha256Digest> Final();

private:
    EvpMdCtxPtr m_context;
    bool m_failed = false;
};

// Whether two digests are the same, in time that does not depend on where
// they differ.
bool DigestEquals(const Sha256Digest& listed, const Sha256Digest& computed);

}  // namespace tarvel::signed_list
