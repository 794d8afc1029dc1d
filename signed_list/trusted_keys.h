// The publishers' keys a list may be signed with, by key id: one minisign
// .pub file, or a folder of them (a new key beside the old while a key is
// being replaced).
#pragma once

#include <filesystem>
#include <map>
#include <string_view>

#include "signed_list/problem.h"
#include "signed_list/types.h"

namespace tarvel::signed_list {

using TrustedKeys = std::map<KeyId, Ed25519PublicKey>;

inline constexpr std::string_view kPublicKeyExtension = ".pub";

struct TrustedKeysLoad {
    Problem problem = Problem::none;  // none, noTrustedKeys or unusableKeyFile
    TrustedKeys keys;                 // every key when none, else empty
    std::filesystem::path badFile;    // the unusable key file
};

// The keys of `fileOrFolder`: a file is read as a key file whatever its
// name; in a folder, every regular file named *.pub (not those of folders
// below). A key file that does not read (ParsePublicKeyFile) fails the whole
// load, as does one that gives a key id of another file a different key.
TrustedKeysLoad LoadTrustedKeys(const std::filesystem::path& fileOrFolder);

}  // namespace tarvel::signed_list
