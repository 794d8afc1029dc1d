/*
 * Implements CFile over a POSIX descriptor, reporting failures as Windows-style codes and throwing
 * CFileException pointers. Open and CreateNew obtain a descriptor and pass it to Adopt, which
 * refuses directories, takes the share locks and only then truncates. Sequential I/O shares one
 * lazily allocated buffer: Write gathers small writes in it and Read fills it ahead. Each
 * operation first undoes the other's state (WriteGathered or ForgetReadAhead), and GetPosition
 * corrects the descriptor's offset for whichever is held. ReadAt and WriteAt use pread and pwrite
 * and bypass the buffer.
 */
#include "platform/kernel/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/kernel/last_error.h"
#include "platform/kernel/share_lock.h"

namespace {
// The low two bits hold the access mode; Open rejects the value with both bits set.
constexpr UINT kAccessMask = 0x0003;
// The share field is compared as a whole, so only the exact shareDenyWrite or shareExclusive value
// denies writing.
constexpr UINT kShareMask = 0x0070;
constexpr BYTE kAttributeReadOnly = 0x01;
constexpr BYTE kAttributeDirectory = 0x10;
constexpr UINT kPermissionBits = 07777;
constexpr UINT kOwnerOnly = 0600;
constexpr std::string_view kUmaskField = "Umask:";
constexpr int kOctal = 8;

bool Writes(UINT flags) {
    const UINT access = flags & kAccessMask;
    return access == CFile::modeWrite || access == CFile::modeReadWrite;
}

// Every access mode except write-only reads, so both modeRead and modeReadWrite count.
bool Reads(UINT flags) { return (flags & kAccessMask) != CFile::modeWrite; }

bool DeniesWrite(UINT flags) {
    const UINT share = flags & kShareMask;
    return share == CFile::shareDenyWrite || share == CFile::shareExclusive;
}

int OpenDescriptor(const char* fileName, UINT flags) {
    // O_CLOEXEC keeps the descriptor out of child processes; O_NOCTTY keeps a terminal from
    // becoming the controlling terminal.
    int oflags = O_CLOEXEC | O_NOCTTY;
    if (flags & CFile::modeCreate) oflags |= O_CREAT;
    if (!Writes(flags)) return ::open(fileName, oflags | O_RDONLY, 0666);
    // Writers open for reading too, so that they can take a shared marker lock;
    // a file we may write but not read is opened write-only.
    const int fd = ::open(fileName, oflags | O_RDWR, 0666);
    // The write-only retry happens only on EACCES, and only when the caller did not ask to read.
    if (fd >= 0 || errno != EACCES || Reads(flags)) return fd;
    return ::open(fileName, oflags | O_WRONLY, 0666);
}

void FillOpenError(CFileException* error, DWORD code, const char* fileName) {
    SetLastError(code);
    if (error == nullptr) return;
    // Besides last-error, the code is stored in the exception as its OS error and cause, together
    // with the file name.
    error->m_cause = CFileException::OsErrorToCause(static_cast<LONG>(code));
    error->m_lOsError = static_cast<LONG>(code);
    error->m_strFileName = fileName;
}

// The system error code of a descriptor that must not be used as a file.
DWORD CheckRegularUse(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return tarvel::SystemErrorFromErrno(errno);
    // A directory can be opened read-only under POSIX, so it is refused here as access denied.
    if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}
}  // namespace

int CFileException::OsErrorToCause(LONG osError) {
    switch (static_cast<DWORD>(osError)) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_DIR_NOT_EMPTY: return removeCurrentDir;
    case ERROR_NO_MORE_FILES: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_NOT_READY:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_IO_DEVICE: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    // Any code not listed maps to genericException.
    default: return genericException;
    }
}

// Destruction aborts: gathered bytes are tried, but errors are dropped.
CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
    // A file that is already open is abandoned first; its pending writes are tried without being
    // reported.
    Abort();
    m_strFileName = fileName;
    DWORD code = ERROR_SUCCESS;
    if (fileName == nullptr || (openFlags & kAccessMask) == kAccessMask) {
        code = ERROR_INVALID_PARAMETER;
    } else {
        const int fd = OpenDescriptor(fileName, openFlags);
        code = fd < 0 ? tarvel::SystemErrorFromErrnoForPath(errno, fileName) : Adopt(fd, openFlags);
        if (code == ERROR_SUCCESS) return TRUE;
    }
    // On failure the object stays closed, but m_strFileName keeps the name.
    FillOpenError(error, code, fileName);
    return FALSE;
}

BOOL CFile::CreateNew(LPCSTR fileName, UINT permissions, CFileException* error) {
    Abort();
    m_strFileName = fileName;
    DWORD code = ERROR_INVALID_PARAMETER;
    if (fileName != nullptr) {
        // O_EXCL with O_CREAT fails on any link as well, dangling or not.
        const int fd = ::open(fileName, O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC | O_NOCTTY,
                              static_cast<mode_t>(permissions & kPermissionBits));
        code = fd < 0 ? tarvel::SystemErrorFromErrnoForPath(errno, fileName)
                      : Adopt(fd, modeCreate | modeNoTruncate | modeReadWrite | shareDenyWrite);
        if (code == ERROR_SUCCESS) return TRUE;
    }
    FillOpenError(error, code, fileName);
    return FALSE;
}

DWORD CFile::Adopt(int fd, UINT openFlags) {
    DWORD code = CheckRegularUse(fd);
    // Locks are taken only on a regular file; what is asked for depends on whether this opener
    // writes and whether it denies writing.
    if (code == ERROR_SUCCESS) code = tarvel::TakeShareLocks(fd, Writes(openFlags), DeniesWrite(openFlags));
    // Truncation waits for the sharing check: a refused opener must not
    // empty a file that someone else holds.
    const bool truncate = (openFlags & modeCreate) && !(openFlags & modeNoTruncate);
    if (code == ERROR_SUCCESS && truncate && ::ftruncate(fd, 0) != 0) code = tarvel::SystemErrorFromErrno(errno);
    if (code != ERROR_SUCCESS) {
        ::close(fd);
        return code;
    }
    m_fd = fd;
    m_openFlags = openFlags;
    return ERROR_SUCCESS;
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    RequireOpen();
    int whence = SEEK_SET;
    switch (from) {
    case begin: whence = SEEK_SET; break;
    case current: whence = SEEK_CUR; break;
    case end: whence = SEEK_END; break;
    // An unknown origin throws before anything is written or moved.
    default: ThrowSystemError(ERROR_INVALID_PARAMETER);
    }
    // Gathered bytes are written at the old position, and the offset steps back over unread
    // read-ahead, so a relative seek counts from the logical position.
    WriteGathered();
    ForgetReadAhead();
    const off_t position = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (position < 0) {
        // EINVAL from lseek, such as a resulting negative offset, is reported as a negative seek.
        if (errno == EINVAL) ThrowSystemError(ERROR_NEGATIVE_SEEK);
        ThrowOsError(errno);
    }
    return static_cast<ULONGLONG>(position);
}

void CFile::SetLength(ULONGLONG newLength) {
    RequireWriteAccess();
    // Lengths above INT64_MAX cannot be passed to ftruncate as an off_t.
    if (newLength > static_cast<ULONGLONG>(INT64_MAX)) ThrowSystemError(ERROR_INVALID_PARAMETER);
    ForgetReadAhead();
    if (m_gathered != 0) {
        const off_t gatheredAt = ::lseek(m_fd, 0, SEEK_CUR);
        if (gatheredAt < 0) ThrowOsError(errno);
        // Example: at offset 100 with 50 bytes gathered and newLength 80, the bytes would land at
        // 100..149, past the new end. They are dropped and the offset moves to 150.
        if (newLength <= static_cast<ULONGLONG>(gatheredAt)) {
            // All of them would be cut off again: the position moves past them as if written.
            const off_t after = gatheredAt + static_cast<off_t>(std::exchange(m_gathered, 0));
            if (::lseek(m_fd, after, SEEK_SET) < 0) ThrowOsError(errno);
        } else {
            // Otherwise they are written first, so the truncation keeps or cuts them by position.
            WriteGathered();
        }
    }
    if (::ftruncate(m_fd, static_cast<off_t>(newLength)) != 0) ThrowOsError(errno);
}

UINT CFile::Read(void* buffer, UINT count) {
    RequireOpen();
    if (!Reads(m_openFlags)) ThrowSystemError(ERROR_ACCESS_DENIED);
    // Pending writes go out first, so the read sees them and starts from the logical position.
    WriteGathered();
    auto* next = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (m_aheadBegin < m_aheadEnd) {
            const std::size_t take = std::min<std::size_t>(count - done, m_aheadEnd - m_aheadBegin);
            std::memcpy(next + done, Buffer() + m_aheadBegin, take);
            m_aheadBegin += take;
            done += take;
            continue;
        }
        // A request of a buffer or more reads straight into the caller's memory after what was
        // already copied, and returns the total.
        if (count - done >= kBufferSize) return static_cast<UINT>(done + ReadThrough(next + done, count - done));
        m_aheadBegin = 0;
        m_aheadEnd = ReadThrough(Buffer(), kBufferSize);
        // ReadThrough returns less than asked only at end of file; a zero fill ends the loop with
        // a short count.
        if (m_aheadEnd == 0) break;  // end of file
    }
    return static_cast<UINT>(done);
}

void CFile::Write(const void* buffer, UINT count) {
    RequireWriteAccess();
    ForgetReadAhead();
    const auto* data = static_cast<const char*>(buffer);
    // When the new bytes do not fit alongside the gathered ones, the gathered bytes are written
    // first, which keeps the order.
    if (m_gathered + count > kBufferSize) WriteGathered();
    // Large writes bypass the buffer; smaller ones are known to fit after the flush above.
    if (count >= kBufferSize) {
        WriteThrough(data, count);
        return;
    }
    std::memcpy(Buffer() + m_gathered, data, count);
    m_gathered += count;
}

void CFile::Flush() {
    RequireOpen();
    WriteGathered();
}

void CFile::FlushToDisk() {
    Flush();
    // Gathered bytes are flushed before fsync, so they reach the disk too.
    if (::fsync(m_fd) != 0) ThrowOsError(errno);
}

void CFile::SyncData() const {
    RequireOpen();
    if (::fdatasync(m_fd) != 0) ThrowOsError(errno);
}

BOOL CFile::ReserveSpace(ULONGLONG length) {
    RequireWriteAccess();
    if (length > static_cast<ULONGLONG>(INT64_MAX)) ThrowSystemError(ERROR_INVALID_PARAMETER);
    // Zero succeeds without a system call.
    if (length == 0) return TRUE;
    // fallocate(2) itself, not posix_fallocate: where the file system has no
    // such call, the library's stand-in would write into the file.
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) return TRUE;
    // A file system without support gives FALSE instead of an exception, so callers can go on
    // without the reservation.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return FALSE;
    ThrowOsError(errno);
}

UINT CFile::GetPermissions() const {
    RequireOpen();
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) ThrowOsError(errno);
    return info.st_mode & kPermissionBits;
}

void CFile::SetPermissions(UINT permissions) {
    RequireOpen();
    if (::fchmod(m_fd, static_cast<mode_t>(permissions & kPermissionBits)) != 0) ThrowOsError(errno);
}

UINT CFile::PermissionsForNewFile() {
    // The umask is read from /proc because umask(2) can only be read by setting it, which would
    // affect every thread.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with(kUmaskField)) continue;
        const std::string digits = line.substr(kUmaskField.size());
        char* end = nullptr;
        const unsigned long mask = std::strtoul(digits.c_str(), &end, kOctal);
        // A field with no digits falls back to owner-only permissions.
        if (end == digits.c_str()) break;
        // The umask bits are removed from kNewFilePermissions, as open(2) does when it creates a
        // file.
        return kNewFilePermissions & ~static_cast<UINT>(mask) & kPermissionBits;
    }
    // Without /proc or the Umask field, owner read and write (0600) is assumed.
    return kOwnerOnly;
}

BOOL CFile::GetPermissionsAt(LPCSTR fileName, UINT& permissions) {
    struct stat info {};
    // stat follows links; only a regular file gives TRUE.
    if (fileName == nullptr || ::stat(fileName, &info) != 0 || !S_ISREG(info.st_mode)) return FALSE;
    permissions = info.st_mode & kPermissionBits;
    return TRUE;
}

BOOL CFile::IsAt(LPCSTR fileName) const {
    struct stat mine {};
    struct stat there {};
    // lstat makes a link at fileName compare as itself, so a link to this file does not match.
    if (m_fd < 0 || fileName == nullptr || ::fstat(m_fd, &mine) != 0 || ::lstat(fileName, &there) != 0) return FALSE;
    return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

ULONGLONG CFile::GetLength() const {
    RequireOpen();
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) ThrowOsError(errno);
    auto length = static_cast<ULONGLONG>(info.st_size);
    // Gathered bytes past the end on disk extend the length to the logical position.
    if (m_gathered != 0) length = std::max(length, GetPosition());
    return length;
}

ULONGLONG CFile::GetPosition() const {
    RequireOpen();
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0) ThrowOsError(errno);
    // Gathered and read-ahead bytes never coexist. Example: an offset of 4096 with 3996 unread
    // ahead gives 100; an offset of 200 with 30 gathered gives 230.
    return static_cast<ULONGLONG>(position) + m_gathered - (m_aheadEnd - m_aheadBegin);
}

void CFile::Close() {
    if (m_fd < 0) return;
    DWORD failure = ERROR_SUCCESS;
    try {
        // A failed flush is kept; the descriptor is closed anyway before the error is thrown.
        WriteGathered();
    } catch (CFileException* e) {
        failure = static_cast<DWORD>(e->m_lOsError);
        e->Delete();
    }
    const int fd = m_fd;
    m_fd = -1;
    m_aheadBegin = m_aheadEnd = 0;
    // Linux releases the descriptor even when close reports an error.
    if (::close(fd) != 0 && errno != EINTR && failure == ERROR_SUCCESS) failure = tarvel::SystemErrorFromErrno(errno);
    // A flush error takes precedence over a close error.
    if (failure != ERROR_SUCCESS) ThrowSystemError(failure);
}

void CFile::Abort() {
    if (m_fd < 0) return;
    try {
        // Abort never throws: both the flush failure and the close result are ignored.
        WriteGathered();
    } catch (CFileException* e) {
        e->Delete();
    }
    ::close(m_fd);
    m_fd = -1;
    m_aheadBegin = m_aheadEnd = 0;
}

// pwrite leaves the descriptor's offset, the gathered bytes and the read-ahead untouched.
void CFile::WriteAt(const void* buffer, UINT count, ULONGLONG offset) const {
    RequireOpen();
    const auto* data = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, data + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        // A zero-byte write with bytes left is treated as a full disk rather than retried forever.
        if (n == 0) ThrowSystemError(ERROR_DISK_FULL);
        done += static_cast<std::size_t>(n);
    }
}

UINT CFile::ReadAt(void* buffer, UINT count, ULONGLONG offset) const {
    RequireOpen();
    auto* data = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, data + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        // At end of file the loop ends and the count returned falls short of count.
        if (n == 0) break;  // end of file
        done += static_cast<std::size_t>(n);
    }
    return static_cast<UINT>(done);
}

void CFile::WriteThrough(const char* data, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        if (n == 0) ThrowSystemError(ERROR_DISK_FULL);
        done += static_cast<std::size_t>(n);
    }
}

std::size_t CFile::ReadThrough(char* data, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        if (n == 0) break;  // end of file
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void CFile::WriteGathered() {
    if (m_gathered == 0) return;
    // Dropped before the attempt: a failed write is reported once, not again at Close.
    const std::size_t count = std::exchange(m_gathered, 0);
    WriteThrough(Buffer(), count);
}

void CFile::ForgetReadAhead() {
    const std::size_t unread = m_aheadEnd - m_aheadBegin;
    m_aheadBegin = m_aheadEnd = 0;
    // The descriptor was moved past the unread bytes; stepping back by them puts it at the logical
    // position.
    if (unread != 0 && ::lseek(m_fd, -static_cast<off_t>(unread), SEEK_CUR) < 0) ThrowOsError(errno);
}

char* CFile::Buffer() {
    // Allocated on first use; the one buffer serves both gathering and read-ahead, since they are
    // never held at the same time.
    if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferSize);
    return m_buffer.get();
}

BOOL CFile::GetStatus(LPCSTR fileName, CFileStatus& status) {
    struct stat info {};
    if (fileName == nullptr || ::lstat(fileName, &info) != 0) {
        SetLastError(fileName ? tarvel::SystemErrorFromErrnoForPath(errno, fileName) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    status.m_size = static_cast<LONGLONG>(info.st_size);
    status.m_attribute = 0;
    if (S_ISDIR(info.st_mode)) status.m_attribute |= kAttributeDirectory;
    // Read-only when the owner's write bit is clear, whoever the caller is.
    if ((info.st_mode & S_IWUSR) == 0) status.m_attribute |= kAttributeReadOnly;
    // realpath resolves links and relative parts; when it fails, the name is kept as given.
    const std::unique_ptr<char, decltype(&std::free)> full(::realpath(fileName, nullptr), &std::free);
    status.m_szFullName = full ? full.get() : fileName;
    return TRUE;
}

void CFile::ThrowOsError(int err) const { ThrowSystemError(tarvel::SystemErrorFromErrno(err)); }

void CFile::ThrowSystemError(DWORD error) const {
    // Thrown as a heap pointer; a catcher must call Delete, as Close and Abort do.
    throw new CFileException(CFileException::OsErrorToCause(static_cast<LONG>(error)), static_cast<LONG>(error),
                             m_strFileName);
}

void CFile::RequireOpen() const {
    if (m_fd < 0) ThrowSystemError(ERROR_INVALID_HANDLE);
}

void CFile::RequireWriteAccess() const {
    RequireOpen();
    if (!Writes(m_openFlags)) ThrowSystemError(ERROR_ACCESS_DENIED);
}

BOOL DeleteFileA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::unlink(fileName) != 0) {
        SetLastError(tarvel::SystemErrorFromErrnoForPath(errno, fileName));
        return FALSE;
    }
    return TRUE;
}
