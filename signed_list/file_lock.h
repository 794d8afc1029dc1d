// An advisory lock (flock(2)) on a lock file, held for the life of the
// object: the processes that share a small state file take it around each
// read and each read-modify-write, so that two of them never lose each
// other's update.
#pragma once

#include <chrono>
#include <filesystem>

namespace tarvel::signed_list {

class FileLock {
public:
    enum class Kind {
        shared,     // readers: taken only when the lock file is there; writes nothing
        exclusive,  // a read-modify-write: the lock file made when missing (mode 0600)
    };

    // How long a lock held by another process is waited for.
    static constexpr std::chrono::milliseconds kWaitLimit{10000};

    FileLock(const std::filesystem::path& lockFile, Kind kind);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether the lock is held. A shared lock whose lock file is not there is
    // not held, and need not be: no writer has been there yet.
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace tarvel::signed_list
