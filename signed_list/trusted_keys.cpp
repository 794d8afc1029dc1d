#include "signed_list/trusted_keys.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "signed_list/bounded_file.h"
#include "signed_list/public_key.h"

namespace tarvel::signed_list {
namespace {

// The .pub files of a folder in name order, so that a failure names the same
// file each time; nullopt when the folder cannot be listed.
std::optional<std::vector<std::filesystem::path>> KeyFilesIn(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::directory_entry& entry : entries) {
        if (entry.path().extension() == kPublicKeyExtension && entry.is_regular_file(error)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Adds one file's key; false when it is unusable.
bool AddKeyFile(const std::filesystem::path& file, TrustedKeys& keys) {
    const BoundedRead read = ReadFileAtMost(file, kMaxPublicKeyFileBytes);
    if (read.outcome != ReadOutcome::ok) return false;
    const std::optional<PublicKey> key = ParsePublicKeyFile(read.bytes);
    if (!key) return false;
    const auto [known, added] = keys.emplace(key->id, key->key);
    return added || known->second == key->key;
}

TrustedKeysLoad LoadFiles(const std::vector<std::filesystem::path>& files) {
    TrustedKeysLoad load;
    if (files.empty()) load.problem = Problem::noTrustedKeys;
    for (const std::filesystem::path& file : files) {
        if (!AddKeyFile(file, load.keys)) return {Problem::unusableKeyFile, {}, file};
    }
    return load;
}

}  // namespace

TrustedKeysLoad LoadTrustedKeys(const std::filesystem::path& fileOrFolder) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fileOrFolder, error);
    if (std::filesystem::is_directory(status)) {
        const std::optional<std::vector<std::filesystem::path>> files = KeyFilesIn(fileOrFolder);
        if (!files) return {Problem::noTrustedKeys, {}, {}};
        return LoadFiles(*files);
    }
    if (!std::filesystem::exists(status)) return {Problem::noTrustedKeys, {}, {}};
    return LoadFiles({fileOrFolder});
}

}  // namespace tarvel::signed_list
