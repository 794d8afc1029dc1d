// The connect step of the worker: InternetConnectA runs on a thread of its
// own so that the worker can give up after m_dwConnectWaitMs.
#include "transfer/ftp_transfer_dlg.h"

#include <atomic>
#include <new>
#include <utility>

#include "inet/error_detail.h"
#include "transfer/ftp_last_response.h"
#include "transfer/worker_handle.h"

namespace {
// The system's "internal error" code, for an exception other than memory exhausted.
constexpr DWORD kInternalError = 1359;

std::atomic<tarvel::transfer::ConnectThreadHook> g_connectThreadHook{nullptr};
}  // namespace

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::ConnectWithTimeout(bool bFirstConnect) {
    using tarvel::transfer::TransferStep;
    m_dwConnectError = 0;
    m_strConnectReply.Empty();
    m_strConnectReason.Empty();
    std::unique_ptr<CWinThread> connect(
        AfxBeginThread(RunConnectThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr));
    if (!connect) return FailureAt(TransferStep::ConnectThread, GetLastError());
    connect->m_bAutoDelete = FALSE;
    ::ResumeThread(connect->m_hThread);

    if (WaitForSingleObject(connect->m_hThread, m_dwConnectWaitMs) == WAIT_TIMEOUT) {
        // Closing the session makes the blocked InternetConnectA return; our
        // callback goes with it (PutBackCallback finds no session).
        WakeBlockedCall();
        WaitForSingleObject(connect->m_hThread, INFINITE);
        connect.reset();
        return Failed{{TransferStep::Connect, ERROR_TIMEOUT, CString(), bFirstConnect}, CString()};
    }
    connect.reset();
    if (m_hConnection == nullptr) {
        // The connect thread has ended: its reply and reason are handed over.
        return Failed{{TransferStep::Connect, m_dwConnectError, std::move(m_strConnectReply), bFirstConnect},
                      std::move(m_strConnectReason)};
    }
    return std::nullopt;
}

UINT CFTPTransferDlg::RunConnectThread(LPVOID pParam) {
    auto* dialog = static_cast<CFTPTransferDlg*>(pParam);
    try {
        return dialog->ConnectOnThisThread();
    } catch (const std::bad_alloc&) {
        dialog->m_dwConnectError = ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        dialog->m_dwConnectError = kInternalError;
    }
    // An exception must not end the process: the run fails with
    // kMessageConnectError and the code, like any other connect that did not succeed.
    tarvel::transfer::CloseHandleIn(dialog->m_hConnection);
    return 1;
}

UINT CFTPTransferDlg::ConnectOnThisThread() {
    if (const tarvel::transfer::ConnectThreadHook hook = g_connectThreadHook.load()) hook();
    const bool anonymous = m_strAccount.IsEmpty();
    HINTERNET connection =
        InternetConnectA(m_hSession, m_strHost, m_nServerPort, anonymous ? nullptr : m_strAccount.GetString(),
                         anonymous ? nullptr : m_strPassword.GetString(), INTERNET_SERVICE_FTP, ConnectFlags(),
                         reinterpret_cast<DWORD_PTR>(this));
    m_hConnection = connection;
    if (connection != nullptr) return 0;
    m_dwConnectError = GetLastError();
    // The server's words (a refused login, say) are this thread's last reply;
    // the worker could not fetch them from its own.
    if (m_dwConnectError == ERROR_INTERNET_EXTENDED_ERROR) m_strConnectReply = LastResponseText();
    // So is the library's reason (a certificate refused, in OpenSSL's words).
    m_strConnectReason = tarvel::inet::LastErrorDetail(m_dwConnectError);
    return 1;
}

void tarvel::transfer::SetConnectThreadHookForTesting(ConnectThreadHook hook) { g_connectThreadHook.store(hook); }

DWORD CFTPTransferDlg::ConnectFlags() const {
    DWORD flags = m_bPassiveMode ? INTERNET_FLAG_PASSIVE : 0;
    if (m_bSecure) flags |= INTERNET_FLAG_SECURE;
    if (m_bImplicitTls) flags |= INTERNET_FLAG_SECURE | TARVEL_FLAG_IMPLICIT_TLS;
    return flags;
}
