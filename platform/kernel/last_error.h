// Per-thread last error, and the translation of POSIX errno values into the
// system error codes a Windows user would see.
#pragma once

#include "win_types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

namespace tarvel {
// errno -> system error code (ENOENT 2, ENOTDIR 3, EACCES/EPERM 5, EBADF 6,
// ENOMEM 8, EROFS 19, ENOSPC 112, EEXIST 80, EINVAL 87, ENAMETOOLONG 206,
// EISDIR 5, EWOULDBLOCK on a lock 32, EMFILE 4, EIO 1117, ...). Unknown
// values map to ERROR_INVALID_FUNCTION's neighbour ERROR_IO_DEVICE.
DWORD SystemErrorFromErrno(int err);
// The same for a failure on `path`: ENOENT whose parent directory is missing
// (or is no directory) is ERROR_PATH_NOT_FOUND (3), a missing file 2.
DWORD SystemErrorFromErrnoForPath(int err, const char* path);
}  // namespace tarvel
