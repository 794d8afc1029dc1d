/*
 * Keeps one last error code per thread and translates errno values into the system error codes the
 * ported code tests for. The path-aware translation checks the file system: when ENOENT comes with
 * a parent that is not an existing directory, the failure is reported as a missing path rather
 * than a missing file.
 */
#include "platform/kernel/last_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {
// thread_local, so a code set on one thread is never seen by another; each thread starts at
// ERROR_SUCCESS.
thread_local DWORD t_lastError = ERROR_SUCCESS;

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Trailing slashes are dropped before looking for the last slash: "a/b/" is treated as "a/b",
// whose last slash gives "a"; "file" gives ".", and both "/file" and "/" give "/".
std::string ParentOf(const std::string& path) {
    std::string::size_type end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;  // "dir/file/" names "dir/file"
    const std::string::size_type slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

namespace tarvel {
DWORD SystemErrorFromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EPERM:
    case EACCES:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENODEV:
    case ENXIO: return ERROR_NOT_READY;
    case ESPIPE: return ERROR_SEEK;
    case EAGAIN:  // EWOULDBLOCK: a lock held elsewhere
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EDEADLK:
    case ENOLCK: return ERROR_LOCK_VIOLATION;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EIO:
    // EIO and every value not listed above end up here.
    default: return ERROR_IO_DEVICE;
    }
}

DWORD SystemErrorFromErrnoForPath(int err, const char* path) {
    // The parent is checked only for ENOENT with a non-empty path: "x/y/f" gives
    // ERROR_PATH_NOT_FOUND when "x/y" is not a directory, and ERROR_FILE_NOT_FOUND when it is.
    if (err == ENOENT && path != nullptr && *path != '\0' && !IsDirectory(ParentOf(path))) return ERROR_PATH_NOT_FOUND;
    return SystemErrorFromErrno(err);
}
}  // namespace tarvel
