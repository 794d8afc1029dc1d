#include "signed_list/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tarvel::signed_list {
namespace {

constexpr std::string_view kTemporarySuffix = ".XXXXXX";

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename itself on the disk: the folder's entry is flushed too.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Fills the open temporary file; false when a step fails.
bool FillTemporary(int fd, std::string_view content, mode_t mode) {
    return ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view content, mode_t mode) {
    // mkstemp creates the file for this process alone (0600, O_EXCL).
    std::string temporary = target.string() + std::string(kTemporarySuffix);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool filled = FillTemporary(fd, content, mode);
    const bool closed = ::close(fd) == 0;
    if (!filled || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
    return true;
}

}  // namespace tarvel::signed_list
