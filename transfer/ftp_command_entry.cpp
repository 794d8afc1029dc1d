#include "transfer/ftp_command_entry.h"

#include "platform/kernel/module.h"

FtpCommandEntry::FtpCommandEntry() {
    m_hModule = GetModuleHandleA("WININET.DLL");
    if (m_hModule != nullptr) {
        // void (*)() is the generic function pointer type the cast goes through.
        const auto address = reinterpret_cast<void (*)()>(GetProcAddress(m_hModule, "FtpCommandA"));
        m_pfnFtpCommand = reinterpret_cast<PFN_FTPCOMMANDA>(address);
    }
}

FtpCommandEntry::~FtpCommandEntry() { m_hModule = nullptr; }

// Built after the Internet library has registered itself and before the
// application object; destroyed after it.
FtpCommandEntry g_ftpCommandEntry TARVEL_START_UP_INIT;
