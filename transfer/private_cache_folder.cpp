#include "transfer/private_cache_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tarvel::transfer {
namespace {
constexpr mode_t kOwnerOnly = 0700;
constexpr mode_t kOthersBits = 0077;

// The base folder of the user's caches, or empty when there is none.
std::string CacheHome() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') return cache;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return {};
    return std::string(home) + "/.cache";
}

// Makes `folder` 0700 unless something is there already.
bool MakeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), kOwnerOnly) == 0) return ::chmod(folder.c_str(), kOwnerOnly) == 0;
    return errno == EEXIST;
}

// A folder itself (not a link to one), the user's own, closed to others.
bool IsPrivateFolder(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & kOthersBits) == 0;
}
}  // namespace

std::optional<CString> PrivateCacheFolder(std::string_view programName) {
    const std::string base = CacheHome();
    if (base.empty()) return std::nullopt;
    const std::string folder = base + "/" + std::string(programName);
    // The base may be missing on a fresh account; it is made as private as ours.
    if (!MakeFolder(base) || !MakeFolder(folder) || !IsPrivateFolder(folder)) return std::nullopt;
    return CString(folder.c_str());
}

}  // namespace tarvel::transfer
