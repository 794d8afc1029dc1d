// What a download is checked against when the caller names trusted keys:
// the entry of the publisher's signed list for this package, and the
// SHA-256 of the bytes as the worker writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "signed_list/sha256_hasher.h"
#include "signed_list/types.h"

namespace tarvel::transfer {

struct PackageCheck {
    signed_list::Sha256Digest listed{};  // the list's entry for the package
    signed_list::KeyId keyId{};          // the key that signed the list
    std::uint64_t seq = 0;               // the list's seq, recorded once the package verified
    std::string folder;                  // the list's folder=, "" when it names none: the seq counts per folder
    std::unique_ptr<signed_list::Sha256Hasher> hasher = std::make_unique<signed_list::Sha256Hasher>();
};

}  // namespace tarvel::transfer
