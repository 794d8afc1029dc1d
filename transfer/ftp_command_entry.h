// The Internet library's FTP command function, looked up once at start-up.
// A library without it leaves the address NULL; transfers from offset 0 work
// all the same, only resuming needs it.
#pragma once

#include "inet/inet.h"
#include "platform/kernel/win_types.h"

using PFN_FTPCOMMANDA = BOOL (*)(HINTERNET connection, BOOL expectResponse, DWORD flags, LPCSTR command,
                                 DWORD_PTR context, HINTERNET* commandHandle);

struct FtpCommandEntry {
    // Looks the function up in "WININET.DLL" as it is loaded right now.
    FtpCommandEntry();
    // Forgets the module; frees nothing.
    ~FtpCommandEntry();

    HMODULE m_hModule = nullptr;
    PFN_FTPCOMMANDA m_pfnFtpCommand = nullptr;
};

// The one instance, built during static initialisation and read by the
// resume negotiation. Tests replace its value (see the transfer tests) to
// present a library without the function.
extern FtpCommandEntry g_ftpCommandEntry;
