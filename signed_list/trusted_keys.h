// The publishers' keys a list may be signed with, by key id: one minisign
// .pub file, or a folder of them (a new key beside the old while a key is
// being replaced).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "signed_list/problem.h"
#include "signed_list/types.h"

namespace tarvel::signed_list {

using TrustedKeys = std::map<KeyId, Ed25519PublicKey>;

inline constexpr std::string_view kPublicKeyExtension = ".pub";

struct TrustedKeysLoad {
    Problem problem = Problem::none;  // none, noTrustedKeys, unusableKeyFile or keysOpenToOthers
    TrustedKeys keys;                 // every key when none, else empty
    std::filesystem::path badFile;    // the unusable key file, or the file or folder open to others
    std::string remedy;               // keysOpenToOthers: the shell command that leaves badFile to the reader
};

// The keys of `fileOrFolder`: a file is read as a key file whatever its
// name; in a folder, every regular file named *.pub (not those of folders
// below). A key file that does not read (ParsePublicKeyFile) fails the whole
// load, as does one that gives a key id of another file a different key.
// The file, or the folder and each key file in it, is taken only when no
// other user could have changed it (platform/kernel/owner_only.h); each is
// checked on the descriptor its keys are read from, and a folder's files are
// opened from the folder's own descriptor.
TrustedKeysLoad LoadTrustedKeys(const std::filesystem::path& fileOrFolder);

}  // namespace tarvel::signed_list
