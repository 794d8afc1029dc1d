/*
 * Holds a flock on a lock file for the life of a FileLock. The constructor opens the file, polls a
 * non-blocking flock every 20 ms until kWaitLimit passes, and keeps the descriptor only when the
 * lock was taken. The destructor's close releases the lock.
 */
#include "signed_list/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tarvel::signed_list {
namespace {

constexpr mode_t kLockFileMode = 0600;
constexpr std::chrono::milliseconds kRetryPause{20};

int OpenLockFile(const std::filesystem::path& lockFile, FileLock::Kind kind) {
    const int flags = kind == FileLock::Kind::exclusive ? (O_RDWR | O_CREAT) : O_RDONLY;
    // A shared lock opens read-only without O_CREAT, so a missing file fails here and leaves the
    // lock unheld. O_NOFOLLOW makes the open fail when the final name is a symbolic link.
    return ::open(lockFile.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
}

// Takes the lock, waiting up to the limit for another holder to let go.
bool TakeLock(int fd, FileLock::Kind kind) {
    const int operation = (kind == FileLock::Kind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + FileLock::kWaitLimit;
    while (::flock(fd, operation) != 0) {
        // A busy lock and an interrupted call are both retried. Any other error gives up at once.
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kRetryPause);
    }
    return true;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lockFile, Kind kind) {
    const int fd = OpenLockFile(lockFile, kind);
    if (fd < 0) return;
    if (!TakeLock(fd, kind)) {
        ::close(fd);
        // On failure m_fd stays -1, so Held() reports false and the destructor closes nothing.
        return;
    }
    m_fd = fd;
}

FileLock::~FileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the last descriptor lets the lock go
}

}  // namespace tarvel::signed_list
