// CFile and CFileException: the local file as the ported classes use it.
#pragma once

#include <exception>

#include "cstring.h"
#include "win_types.h"

class CFileException : public std::exception {
public:
    enum Cause {
        none = 0, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied,
        invalidFile, removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation,
        lockViolation, diskFull, endOfFile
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
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    ~CFile();  // closes an open file, ignoring failures
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens `fileName`. FALSE on failure, with *error (when given) filled with
    // the cause and m_lOsError. shareDenyWrite takes a lock that every other
    // writer of this layer respects (ERROR_SHARING_VIOLATION, 32).
    BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
    // The remaining operations throw CFileException* (heap-allocated) on failure.
    ULONGLONG Seek(LONGLONG offset, UINT from);
    void SetLength(ULONGLONG newLength);
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    ULONGLONG GetLength() const;
    ULONGLONG GetPosition() const;
    void Close();
    void Abort();  // closes without throwing
    BOOL IsOpen() const { return m_fd >= 0; }
    const CString& GetFilePath() const { return m_strFileName; }

    // TRUE when something (a file or a directory) exists at `fileName`.
    static BOOL GetStatus(LPCSTR fileName, CFileStatus& status);

private:
    [[noreturn]] void ThrowOsError(int err) const;         // from an errno value
    [[noreturn]] void ThrowSystemError(DWORD error) const;  // from a system error code
    void RequireOpen() const;
    void RequireWriteAccess() const;

    int m_fd = -1;
    UINT m_openFlags = 0;
    CString m_strFileName;
};

// Removes a file. FALSE with GetLastError set on failure (2, 3, 5, ...).
BOOL DeleteFileA(LPCSTR fileName);
