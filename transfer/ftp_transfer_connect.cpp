// The connect step of the worker: InternetConnectA runs on a thread of its
// own so that the worker can give up after m_dwConnectWaitMs.
#include "transfer/ftp_transfer_dlg.h"

#include "transfer/ftp_last_response.h"

bool CFTPTransferDlg::ConnectWithTimeout(INTERNET_STATUS_CALLBACK pPrevious) {
    std::unique_ptr<CWinThread> connect(
        AfxBeginThread(RunConnectThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr));
    if (!connect) {
        const DWORD error = GetLastError();
        PutBackCallback(pPrevious);
        FailWithCode(142, error);
        return false;
    }
    connect->m_bAutoDelete = FALSE;
    ::ResumeThread(connect->m_hThread);

    if (WaitForSingleObject(connect->m_hThread, m_dwConnectWaitMs) == WAIT_TIMEOUT) {
        // Closing the session makes the blocked InternetConnectA return.
        InternetCloseHandle(m_hSession.exchange(nullptr));
        WaitForSingleObject(connect->m_hThread, INFINITE);
        connect.reset();
        FailWithCode(114, ERROR_TIMEOUT);
        return false;
    }
    connect.reset();
    if (m_hConnection == nullptr) {
        PutBackCallback(pPrevious);
        FailWithReply(114, m_dwConnectError, m_strConnectReply);
        return false;
    }
    return true;
}

UINT CFTPTransferDlg::RunConnectThread(LPVOID pParam) {
    auto* dialog = static_cast<CFTPTransferDlg*>(pParam);
    const bool anonymous = dialog->m_strAccount.IsEmpty();
    HINTERNET connection = InternetConnectA(
        dialog->m_hSession, dialog->m_strHost, dialog->m_nServerPort, anonymous ? nullptr : dialog->m_strAccount.GetString(),
        anonymous ? nullptr : dialog->m_strPassword.GetString(), INTERNET_SERVICE_FTP,
        dialog->m_bPassiveMode ? INTERNET_FLAG_PASSIVE : 0, reinterpret_cast<DWORD_PTR>(dialog));
    dialog->m_hConnection = connection;
    if (connection != nullptr) return 0;
    dialog->m_dwConnectError = GetLastError();
    // The server's words (a refused login, say) are this thread's last reply;
    // the worker could not fetch them from its own.
    if (dialog->m_dwConnectError == ERROR_INTERNET_EXTENDED_ERROR) dialog->m_strConnectReply = LastResponseText();
    return 1;
}
