// The worker thread: one transfer from the filled request to the completion
// notice. The steps report how the run ends and EndRun alone ends it, so every
// run puts our status callback back and posts WM_TRANSFER_FINISHED exactly
// once as its last act on the dialog, directly or through FailTransfer.
#include "transfer/ftp_transfer_dlg.h"

#include <optional>
#include <string>
#include <variant>

namespace {
constexpr DWORD kFindFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

// The application's name as the application object holds it.
std::string AgentName() {
    const CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pszAppName != nullptr) return app->m_pszAppName;
    return tarvel::ui::ApplicationName();
}

// Whether the remote file exists, and its size when it does: the whole
// listed size (all 64 bits) for the display, and, when the entry is a plain
// file, for checking what arrives (a link's size is that of the link).
bool FindRemoteFile(HINTERNET connection, const char* path, DWORD_PTR context, ULONGLONG& listedSize,
                    std::optional<ULONGLONG>& fileSize) {
    WIN32_FIND_DATAA found{};
    HINTERNET find = FtpFindFirstFileA(connection, path, &found, kFindFlags, context);
    if (find == nullptr) return false;
    listedSize = (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        fileSize = listedSize;
    }
    InternetCloseHandle(find);
    return true;
}
}  // namespace

UINT CFTPTransferDlg::RunTransferThread(LPVOID pParam) {
    auto* dialog = static_cast<CFTPTransferDlg*>(pParam);
    try {
        dialog->PerformTransfer();
    } catch (...) {
        // Nothing but the local file's exceptions is expected here; should
        // anything else escape (memory exhausted while formatting), the run
        // still ends as every other way out ends it.
        dialog->EndRunAfterException();
    }
    return 0;
}

void CFTPTransferDlg::PerformTransfer() {
    m_callbackToPutBack.reset();
    m_bFinishPosted = false;
    EndRun(TransferSteps());
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::TransferSteps() {
    const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);

    // 1. Session.
    if (!m_bCallerHandles) {
        DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
        const char* proxy = nullptr;
        if (m_bPreconfigAccess) {
            accessType = INTERNET_OPEN_TYPE_PRECONFIG;
        } else if (m_bNamedProxy) {
            accessType = INTERNET_OPEN_TYPE_PROXY;
            proxy = m_strProxyName;
        }
        m_hSession = InternetOpenA(AgentName().c_str(), accessType, proxy, nullptr, 0);
        if (m_hSession == nullptr) return FailedWithCode{113, GetLastError()};
    }
    if (m_bCancelRequested) return Finished{0};  // checkpoint 1

    // 2. Status callback.
    const INTERNET_STATUS_CALLBACK previous = InternetSetStatusCallback(m_hSession, &ForwardInternetStatus);
    if (previous == INTERNET_INVALID_STATUS_CALLBACK) return FailedWithCode{113, GetLastError()};
    m_callbackToPutBack = previous;
    if (m_bCancelRequested) return Finished{0};  // checkpoint 2

    // 3. Connect.
    if (!m_bCallerHandles) {
        if (auto end = ConnectWithTimeout()) return *end;
        if (m_bCancelRequested) return Finished{0};  // checkpoint 3
    }

    // 4.
    StartAnimation();
    ShowStatus(111);

    // 5. Size probe.
    BOOL bSizeKnown = FALSE;
    ULONGLONG ullTotalSize = 0;
    std::optional<ULONGLONG> remoteFileSize;
    if (m_bIsDownload) {
        bSizeKnown =
            FindRemoteFile(m_hConnection, m_strRemotePath, context, ullTotalSize, remoteFileSize) ? TRUE : FALSE;
    } else {
        try {
            ullTotalSize = m_fileLocal.GetLength();
            bSizeKnown = TRUE;
        } catch (CFileException* e) {
            e->Delete();  // goes on without a size, like a download whose probe found nothing
        }
    }
    if (m_bCancelRequested) return Finished{0};  // checkpoint 4

    // 6. Replace check.
    if (!m_bIsDownload && m_bAskBeforeReplace) {
        ULONGLONG ignoredSize = 0;
        std::optional<ULONGLONG> ignored;
        if (FindRemoteFile(m_hConnection, m_strRemotePath, context, ignoredSize, ignored) &&
            ::SendMessageA(m_hWnd, WM_TRANSFER_ASK_REPLACE, 0, 0) == 0) {
            return Finished{1};
        }
    }
    if (m_bCancelRequested) return Finished{0};  // checkpoint 5

    // 7. Resume.
    if (m_dwResumeOffset != 0) {
        CString strResumeError;
        if (!SendRestCommand(strResumeError)) return FailedWithText{strResumeError};
    }

    // 8. Open.
    const DWORD access = m_bIsDownload ? GENERIC_READ : GENERIC_WRITE;
    const DWORD flags = kFindFlags | (m_bBinaryMode ? FTP_TRANSFER_TYPE_BINARY : FTP_TRANSFER_TYPE_ASCII);
    m_hRemoteFile = FtpOpenFileA(m_hConnection, m_strRemotePath, access, flags, context);
    if (m_hRemoteFile == nullptr) return FailedWithCode{110, GetLastError()};
    if (m_bCancelRequested) return Finished{0};  // checkpoint 6

    // 9, 10. Copy.
    ShowStatus(m_bIsDownload ? 118 : 124);
    // A binary download must end exactly where the size probe said the file
    // ends; ASCII sizes differ by design, and without a file's own size (none
    // found, or a link's) there is nothing to hold it to.
    std::optional<ULONGLONG> expectedEnd;
    if (m_bIsDownload && m_bBinaryMode) expectedEnd = remoteFileSize;
    if (auto end = m_bIsDownload ? CopyDownload(bSizeKnown, ullTotalSize, expectedEnd)
                                 : CopyUpload(bSizeKnown, ullTotalSize)) {
        return *end;
    }

    // 11. End.
    if (m_bIsDownload) {
        if (m_bCancelRequested) {
            DropPartialDownload();
        } else {
            try {
                m_fileLocal.Close();
            } catch (CFileException* e) {
                // The data may not have reached the disk: not a complete file.
                const DWORD error = static_cast<DWORD>(e->m_lOsError);
                e->Delete();
                m_fileLocal.Abort();
                return FailedWithCode{116, error};
            }
        }
    } else {
        if (auto end = ConfirmUpload()) return *end;
        CloseLocalFile();
    }
    return Finished{0};
}

std::optional<CFTPTransferDlg::RunEnd> CFTPTransferDlg::ConfirmUpload() {
    // Closing the remote file waits for the server's verdict on the upload.
    HINTERNET remote = m_hRemoteFile;
    m_hRemoteFile = nullptr;
    if (InternetCloseHandle(remote) || m_bCancelRequested) return std::nullopt;
    return FailedWithCode{126, GetLastError()};
}

void CFTPTransferDlg::EndRun(const RunEnd& end) {
    PutBackCallback();
    if (const auto* failed = std::get_if<FailedWithCode>(&end)) {
        FailWithCode(failed->nMessageID, failed->dwError);
    } else if (const auto* failedWithReply = std::get_if<FailedWithReply>(&end)) {
        FailWithReply(failedWithReply->nMessageID, failedWithReply->dwError, failedWithReply->strReply);
    } else if (const auto* failedWithText = std::get_if<FailedWithText>(&end)) {
        FailTransfer(failedWithText->strText);
    } else {
        PostFinished(std::get<Finished>(end).wParam);
    }
}

void CFTPTransferDlg::PutBackCallback() {
    if (!m_callbackToPutBack) return;  // ours never went on, or went with the session
    // A caller's session outlives the dialog, so it must not keep our
    // callback (whose context is this dialog) even when it had none before.
    const INTERNET_STATUS_CALLBACK previous = *m_callbackToPutBack;
    const HINTERNET session = m_hSession;  // closed by Cancel: nothing to put back on
    if (session != nullptr && (previous != nullptr || m_bCallerHandles)) InternetSetStatusCallback(session, previous);
    m_callbackToPutBack.reset();
}

void CFTPTransferDlg::PostFinished(WPARAM wParam) {
    ::PostMessageA(m_hWnd, WM_TRANSFER_FINISHED, wParam, 0);
    m_bFinishPosted = true;
}
