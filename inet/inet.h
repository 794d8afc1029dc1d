// The Internet client library: FTP over POSIX sockets behind the WinInet
// operations and numbers that the transfer component is written against.
// Calls are synchronous; every wait is bounded by the handle's time-outs and
// ends early when the handle (or a parent of it) is closed by another thread.
#pragma once

#include "platform/kernel/win_types.h"

// An Internet handle: an opaque id, never a pointer to live memory.
struct HINTERNET__;
using HINTERNET = HINTERNET__*;
using INTERNET_PORT = WORD;

using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status, void* statusInformation,
                                          DWORD statusInformationLength);
#define INTERNET_INVALID_STATUS_CALLBACK (reinterpret_cast<INTERNET_STATUS_CALLBACK>(static_cast<LONG_PTR>(-1)))

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

constexpr DWORD MAX_PATH = 260;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;  // a symbolic link: the size is the link's

// Access types of InternetOpenA.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
constexpr DWORD INTERNET_SERVICE_FTP = 1;

constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000u;
// FTP over TLS (explicit, AUTH TLS): control and data connections encrypted,
// the server's certificate verified; never a fall-back to plain text.
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000u;
// Ours: implicit FTP over TLS (ftps://, port 990 as a rule): the TLS
// handshake starts as soon as the TCP connection (or the proxy's tunnel) is
// up, before the greeting, and no AUTH TLS is sent; then PBSZ 0 and PROT P,
// the data connections and the certificate checks as with
// INTERNET_FLAG_SECURE, which this flag implies. Never plain text.
constexpr DWORD TARVEL_FLAG_IMPLICIT_TLS = 0x00000004u;
constexpr DWORD FTP_TRANSFER_TYPE_UNKNOWN = 0x00000000u;
constexpr DWORD FTP_TRANSFER_TYPE_ASCII = 0x00000001u;
constexpr DWORD FTP_TRANSFER_TYPE_BINARY = 0x00000002u;
constexpr DWORD FTP_TRANSFER_TYPE_MASK = FTP_TRANSFER_TYPE_ASCII | FTP_TRANSFER_TYPE_BINARY;

// Status notices (the information is NUL-terminated text; its length counts the NUL).
constexpr DWORD INTERNET_STATUS_RESOLVING_NAME = 10;
constexpr DWORD INTERNET_STATUS_NAME_RESOLVED = 11;
constexpr DWORD INTERNET_STATUS_CONNECTING_TO_SERVER = 20;
constexpr DWORD INTERNET_STATUS_CONNECTED_TO_SERVER = 21;

// Options of InternetSetOptionA (values are a DWORD of milliseconds).
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;

// Error numbers of the Internet library.
constexpr DWORD INTERNET_ERROR_BASE = 12000;
constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_PROTOCOL_NOT_FOUND = 12008;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_SHUTDOWN = 12012;
constexpr DWORD ERROR_INTERNET_INCORRECT_USER_NAME = 12013;
constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
constexpr DWORD ERROR_INTERNET_INVALID_OPERATION = 12016;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_FTP_TRANSFER_IN_PROGRESS = 12110;
constexpr DWORD ERROR_FTP_DROPPED = 12111;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char* proxyBypass, DWORD flags);
INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET handle, INTERNET_STATUS_CALLBACK callback);
HINTERNET InternetConnectA(HINTERNET session, const char* server, INTERNET_PORT port, const char* user,
                           const char* password, DWORD service, DWORD flags, DWORD_PTR context);
// The one entry `path` names: its size, kind and, where the server tells it,
// its last modification time in ftLastWriteTime (UTC; all zero when unknown).
HINTERNET FtpFindFirstFileA(HINTERNET connection, const char* path, WIN32_FIND_DATAA* found, DWORD flags,
                            DWORD_PTR context);
HINTERNET FtpOpenFileA(HINTERNET connection, const char* path, DWORD access, DWORD flags, DWORD_PTR context);
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read);
BOOL InternetWriteFile(HINTERNET file, const void* buffer, DWORD toWrite, DWORD* written);
// Sends what an upload has gathered from its writes, so that it is on the
// data connection before the caller pauses (a paced upload: servers drop a
// data connection that stays idle for long). TRUE once every gathered byte
// is with the connection (at once when nothing was gathered), and for a
// download. FALSE, with the error InternetWriteFile would give, when the
// upload fails now or had failed before; every later write fails the same
// way. An ASCII upload keeps back a last CR until it sees what follows.
BOOL FtpFlushFile(HINTERNET file);
BOOL FtpCommandA(HINTERNET connection, BOOL expectResponse, DWORD flags, const char* command, DWORD_PTR context,
                 HINTERNET* commandHandle);
BOOL InternetGetLastResponseInfoA(DWORD* error, char* buffer, DWORD* length);
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, void* value, DWORD length);
BOOL InternetCloseHandle(HINTERNET handle);
