// Scalar types, handles and constants of the Windows API that the ported
// classes are written against. Values are the public ones of the Windows SDK,
// so that numbers shown to users (error codes) mean what they mean there.
#pragma once

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using CHAR = char;
using TCHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using HRESULT = LONG;

// Opaque handles. Each handle kind is a distinct pointer type, as in the SDK.
#define TARVEL_DECLARE_HANDLE(name) \
    struct name##__;                \
    using name = name##__*
using HANDLE = void*;
// Each macro use declares its own struct, so HWND, HICON, HBITMAP, HDC and HINSTANCE can't be
// passed for one another without a cast, while HMODULE and HCURSOR are aliases of HINSTANCE and
// HICON.
TARVEL_DECLARE_HANDLE(HINSTANCE);
using HMODULE = HINSTANCE;
TARVEL_DECLARE_HANDLE(HWND);
TARVEL_DECLARE_HANDLE(HICON);
TARVEL_DECLARE_HANDLE(HBITMAP);
TARVEL_DECLARE_HANDLE(HDC);
using HCURSOR = HICON;
#undef TARVEL_DECLARE_HANDLE

using FARPROC = LONG_PTR (*)();

#ifndef TRUE
// Guarded so that a header which already defines TRUE or FALSE causes no redefinition.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// INFINITE and WAIT_FAILED have the same value: Waitable::Wait takes the first as a timeout, and
// WaitForSingleObject returns the second as a result.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
// Returned by Waitable::Wait when the time ran out before the signal.
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

constexpr int THREAD_PRIORITY_NORMAL = 0;
// A single bit, tested with AND in CreateThread, so it combines with other flags by OR.
constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// Separate high bits, so GENERIC_READ | GENERIC_WRITE is 0xC0000000.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

// LOWORD and HIWORD take the low and the next 16 bits: for 0x12345678 they give 0x5678 and 0x1234.
// Any bits above 32 in a 64-bit DWORD_PTR are ignored.
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// MAKELPARAM(0x5678, 0x1234) is 0x12345678. The value is built as a DWORD, so with a 64-bit LPARAM
// a high word of 0x8000 gives the positive 0x80000000.
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// Packs the two words exactly as MAKELPARAM does.
constexpr LRESULT MAKELRESULT(WORD low, WORD high) { return static_cast<LRESULT>(MAKELPARAM(low, high)); }

// System error codes (winerror.h numbers).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
// CreationError reports a thread the system can't make with this code.
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_SEEK = 25;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
// TakeShareLocks returns this for an open that conflicts with another opener.
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
