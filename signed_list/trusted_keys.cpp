#include "signed_list/trusted_keys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "platform/kernel/owner_only.h"
#include "signed_list/bounded_file.h"
#include "signed_list/file_descriptor.h"
#include "signed_list/public_key.h"

namespace tarvel::signed_list {
namespace {

// Read only: a folder opens this way too, and nothing that is no regular
// file or folder is waited on.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using FolderListing = std::unique_ptr<DIR, FolderCloser>;

TrustedKeysLoad Refused(Problem problem, const std::filesystem::path& path) { return {problem, {}, path, {}}; }

// Set when another user could have changed the file or folder of `status`.
std::optional<TrustedKeysLoad> OpenToOthers(const struct stat& status, const std::filesystem::path& path) {
    if (!OthersMayChange(status)) return std::nullopt;
    return TrustedKeysLoad{Problem::keysOpenToOthers, {}, path, CommandLeavingToReader(status, path)};
}

// The names of a folder's .pub entries in name order, so that a failure
// names the same file each time; nullopt when the folder cannot be listed.
std::optional<std::vector<std::string>> KeyNamesIn(int folderFd) {
    const int listingFd = ::dup(folderFd);
    if (listingFd < 0) return std::nullopt;
    const FolderListing listing(::fdopendir(listingFd));
    if (!listing) {
        ::close(listingFd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (std::filesystem::path(name).extension() == kPublicKeyExtension) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Adds the key of the open file `fd`; false when it is unusable.
bool AddKey(int fd, TrustedKeys& keys) {
    const BoundedRead read = ReadOpenFileAtMost(fd, kMaxPublicKeyFileBytes);
    if (read.outcome != ReadOutcome::ok) return false;
    const std::optional<PublicKey> key = ParsePublicKeyFile(read.bytes);
    if (!key) return false;
    const auto [known, added] = keys.emplace(key->id, key->key);
    return added || known->second == key->key;
}

// One key file of a folder, opened from the folder's descriptor. A link the
// folder's owner put there is followed: what it leads to is checked like any
// key file. Entries that are no regular file (folders below, a link to
// nothing) hold no key and are passed over.
std::optional<TrustedKeysLoad> AddFolderKey(int folderFd, const std::filesystem::path& file, TrustedKeys& keys) {
    const FileDescriptor key(::openat(folderFd, file.filename().c_str(), kOpenFlags));
    if (key.Get() < 0 && errno == ENOENT) return std::nullopt;
    struct stat status {};
    if (key.Get() < 0 || ::fstat(key.Get(), &status) != 0) return Refused(Problem::unusableKeyFile, file);
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    if (auto refused = OpenToOthers(status, file)) return refused;
    if (!AddKey(key.Get(), keys)) return Refused(Problem::unusableKeyFile, file);
    return std::nullopt;
}

TrustedKeysLoad LoadFolder(int folderFd, const std::filesystem::path& folder) {
    const std::optional<std::vector<std::string>> names = KeyNamesIn(folderFd);
    if (!names) return Refused(Problem::noTrustedKeys, {});
    TrustedKeysLoad load;
    for (const std::string& name : *names) {
        if (auto refused = AddFolderKey(folderFd, folder / name, load.keys)) return *refused;
    }
    if (load.keys.empty()) load.problem = Problem::noTrustedKeys;
    return load;
}

}  // namespace

TrustedKeysLoad LoadTrustedKeys(const std::filesystem::path& fileOrFolder) {
    const FileDescriptor opened(::open(fileOrFolder.c_str(), kOpenFlags));
    struct stat status {};
    if (opened.Get() < 0 || ::fstat(opened.Get(), &status) != 0) return Refused(Problem::noTrustedKeys, {});
    if (auto refused = OpenToOthers(status, fileOrFolder)) return *refused;
    if (S_ISDIR(status.st_mode)) return LoadFolder(opened.Get(), fileOrFolder);
    TrustedKeysLoad load;
    if (!AddKey(opened.Get(), load.keys)) return Refused(Problem::unusableKeyFile, fileOrFolder);
    return load;
}

}  // namespace tarvel::signed_list
