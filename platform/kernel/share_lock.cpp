#include "platform/kernel/share_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/kernel/last_error.h"

namespace {
constexpr off_t kWriterByte = 0x7FFF'FFFF'FFFF'FF00;
constexpr off_t kDenyWriteByte = kWriterByte + 1;

struct flock ByteLock(short type, off_t start) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    return lock;
}

bool LockingUnsupported(int err) { return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP; }

// A readable descriptor marks with a shared lock; a write-only one (the rare
// file we may write but not read) can only place an exclusive one.
short MarkerType(int fd) { return (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY ? F_WRLCK : F_RDLCK; }

// 0, or the errno of a failed marker.
int Mark(int fd, off_t byte) {
    struct flock lock = ByteLock(MarkerType(fd), byte);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool HeldByAnother(int fd, off_t byte) {
    struct flock lock = ByteLock(F_WRLCK, byte);
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}
}  // namespace

namespace tarvel {
DWORD TakeShareLocks(int fd, bool writes, bool deniesWrite) {
    if (!writes && !deniesWrite) return ERROR_SUCCESS;
    if (writes) {
        if (const int err = Mark(fd, kWriterByte))
            return LockingUnsupported(err) ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION;
    }
    if (deniesWrite) {
        if (const int err = Mark(fd, kDenyWriteByte))
            return LockingUnsupported(err) ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION;
    }
    if (writes && HeldByAnother(fd, kDenyWriteByte)) return ERROR_SHARING_VIOLATION;
    if (deniesWrite && HeldByAnother(fd, kWriterByte)) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}
}  // namespace tarvel
