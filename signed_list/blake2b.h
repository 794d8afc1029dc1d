// BLAKE2b-512 of some bytes, the digest a prehashed minisign signature signs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "signed_list/types.h"

namespace tarvel::signed_list {

// nullopt only when OpenSSL cannot compute it.
std::optional<Blake2b512Digest> Blake2b512(std::span<const std::uint8_t> bytes);

}  // namespace tarvel::signed_list
