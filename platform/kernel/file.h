// CFile and CFileException: the local file as the ported classes use it.
// Small writes are gathered and small reads served from one large buffer, so
// a copy loop of 1 KiB pieces costs a system call per 256 KiB, not per piece.
// Gathered bytes are written when the buffer fills and at Flush, Seek,
// SetLength, Read and Close; a failure to write them is thrown
// there (Close still releases the file), never lost in silence.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>

#include "cstring.h"
#include "win_types.h"

class CFileException : public std::exception {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException() = default;
    CFileException(int cause, LONG osError, const char* fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    // Deleting an exception object is how the ported code disposes of a
    // caught CFileException*. Thrown objects are heap-allocated for that.
    void Delete() { delete this; }
    const char* what() const noexcept override { return "CFileException"; }

    static int OsErrorToCause(LONG osError);

    int m_cause = none;
    LONG m_lOsError = -1;  // system error code; -1 until a failure fills it
    CString m_strFileName;
};

struct CFileStatus {
    LONGLONG m_size = 0;
    BYTE m_attribute = 0;  // 0x10 for a directory
    CString m_szFullName;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };
    // The framework's names; clang counts friend functions named begin/end
    // declared elsewhere (Qt's) as globals these would shadow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
#pragma GCC diagnostic pop

    // What a new file asks of the umask, as open(2) and fopen do.
    static constexpr UINT kNewFilePermissions = 0666;

    CFile() = default;
    ~CFile();  // closes an open file, ignoring failures
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens `fileName`. FALSE on failure, with *error (when given) filled with
    // the cause and m_lOsError. shareDenyWrite takes a lock that every other
    // writer of this layer respects (ERROR_SHARING_VIOLATION, 32).
    BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
    // Creates `fileName` for reading and writing, as shareDenyWrite, only
    // when nothing (not even a dangling link) is there yet; the mode is what
    // the umask leaves of `permissions`, given in the create call itself, so
    // the file is never wider than that, not even for a moment. FALSE as
    // Open, with ERROR_FILE_EXISTS when taken.
    BOOL CreateNew(LPCSTR fileName, UINT permissions, CFileException* error = nullptr);
    BOOL CreateNew(LPCSTR fileName, CFileException* error = nullptr) {
        return CreateNew(fileName, kNewFilePermissions, error);
    }
    // The remaining operations throw CFileException* (heap-allocated) on failure.
    ULONGLONG Seek(LONGLONG offset, UINT from);
    // Gathered bytes that the new length cuts off entirely are dropped unwritten.
    void SetLength(ULONGLONG newLength);
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    void Flush();        // writes the gathered bytes
    void FlushToDisk();  // writes the gathered bytes and waits until the disk has them
    // Waits until the disk has the bytes written so far (not those still
    // gathered); another thread may call it while this one writes.
    void SyncData() const;
    // Sets aside room on the disk for `length` bytes from the start, its
    // length and bytes unchanged, so that writing them later cannot run out
    // of space. FALSE where the file system cannot set room aside (nothing
    // is then promised); throws when it can but the disk has not the room.
    BOOL ReserveSpace(ULONGLONG length);
    // Positional I/O at `offset`, leaving the file position alone: several
    // threads may write disjoint parts of one file at once. Flush (or
    // nothing written through Write) first; gathered bytes are not seen.
    void WriteAt(const void* buffer, UINT count, ULONGLONG offset) const;
    UINT ReadAt(void* buffer, UINT count, ULONGLONG offset) const;  // short only at the end
    ULONGLONG GetLength() const;                                    // gathered bytes included
    ULONGLONG GetPosition() const;
    void Close();  // writes the gathered bytes, then closes; throws when either fails
    void Abort();  // writes what it can and closes, without throwing
    BOOL IsOpen() const { return m_fd >= 0; }
    const CString& GetFilePath() const { return m_strFileName; }
    // The file's permission bits (as chmod takes them), and setting them.
    UINT GetPermissions() const;
    void SetPermissions(UINT permissions);
    // TRUE when `fileName` names this open file itself (not a link to it,
    // nor another file that took its name).
    BOOL IsAt(LPCSTR fileName) const;

    // What the umask leaves of kNewFilePermissions: the mode open(2) gives a
    // new file. The umask is read from /proc/self/status, never set, so other
    // threads creating files meanwhile are not affected; 0600 when it cannot
    // be read.
    static UINT PermissionsForNewFile();
    // The permission bits of what `fileName` names (a link's target's), when
    // it is a plain file; FALSE otherwise.
    static BOOL GetPermissionsAt(LPCSTR fileName, UINT& permissions);
    // TRUE when something (a file, a directory, a link, dangling or not)
    // exists at `fileName`; a link is described as itself, not its target.
    static BOOL GetStatus(LPCSTR fileName, CFileStatus& status);

private:
    [[noreturn]] void ThrowOsError(int err) const;          // from an errno value
    [[noreturn]] void ThrowSystemError(DWORD error) const;  // from a system error code
    void RequireOpen() const;
    // The descriptor taken on as this file's, or its system error code.
    DWORD Adopt(int fd, UINT openFlags);
    void RequireWriteAccess() const;
    void WriteThrough(const char* data, std::size_t count);
    std::size_t ReadThrough(char* data, std::size_t count);
    // Gathered bytes out to the descriptor; dropped (and the error thrown) on failure.
    void WriteGathered();
    // Read-ahead given back: the descriptor's offset returns to the caller's position.
    void ForgetReadAhead();
    char* Buffer();

    static constexpr std::size_t kBufferSize = 256 * 1024;

    int m_fd = -1;
    UINT m_openFlags = 0;
    CString m_strFileName;
    std::unique_ptr<char[]> m_buffer;  // allocated at the first small read or write
    std::size_t m_gathered = 0;        // bytes written by the caller, not yet by the descriptor
    std::size_t m_aheadBegin = 0;      // read ahead: [m_aheadBegin, m_aheadEnd) not yet given out
    std::size_t m_aheadEnd = 0;
};

// Removes a file. FALSE with GetLastError set on failure (2, 3, 5, ...).
BOOL DeleteFileA(LPCSTR fileName);
