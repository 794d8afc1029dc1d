/*
 * Looks up one remote file's directory entry on an FTP connection and turns it into a RemoteLook,
 * joining each 64-bit value from its two 32-bit halves.
 */
#include "transfer/remote_look.h"

#include "platform/kernel/last_error.h"
#include "transfer/worker_handle.h"

namespace tarvel::transfer {

namespace {
constexpr DWORD kFindFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

ULONGLONG FileTimeValue(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
}  // namespace

RemoteLook FindRemoteFile(HINTERNET connection, const char* path, DWORD_PTR context) {
    RemoteLook look;
    WIN32_FIND_DATAA found{};
    const ScopedHandle find(FtpFindFirstFileA(connection, path, &found, kFindFlags, context));
    if (find.Get() == nullptr) {
        // The error is kept so that callers can tell "no such file" (ERROR_NO_MORE_FILES) from a
        // lost connection.
        look.error = GetLastError();
        return look;
    }
    look.found = true;
    look.listedSize = (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    // Directories and reparse points get no fileSize, so SameRemoteFile never treats them as the
    // same file.
    if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        look.fileSize = look.listedSize;
    }
    // A zero write time is taken as the server not telling, and modifiedTime stays empty.
    if (const ULONGLONG modified = FileTimeValue(found.ftLastWriteTime); modified != 0) look.modifiedTime = modified;
    return look;
}

}  // namespace tarvel::transfer
