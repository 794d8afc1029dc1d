// A key id as minisign shows it: its eight bytes read as a little-endian
// number, in 16 upper-case hex digits ("minisign public key 8F4556B8B5FFF3E1").
// Messages name keys this way, and the replay guard's state file keeps them so.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "signed_list/types.h"

namespace tarvel::signed_list {

std::string KeyIdText(const KeyId& id);

// The key id written by KeyIdText; nullopt for anything else (lower-case
// digits included).
std::optional<KeyId> ParseKeyIdText(std::string_view text);

}  // namespace tarvel::signed_list
