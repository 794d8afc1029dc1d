// The worker thread: one transfer from the filled request to the completion
// notice. The steps report how the run ends and EndRun alone ends it, so every
// run puts our status callback back and posts WM_TRANSFER_FINISHED exactly
// once as its last act on the dialog, directly or through FailTransfer.
#include "transfer/ftp_transfer_dlg.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "inet/error_detail.h"
#include "transfer/ftp_last_response.h"
#include "transfer/transfer_ids.h"

using tarvel::transfer::AttemptFailure;
using tarvel::transfer::kStatusDownloading;
using tarvel::transfer::kStatusGettingFileInfo;
using tarvel::transfer::kStatusUploading;
using tarvel::transfer::RemoteLook;
using tarvel::transfer::TransferStep;

namespace {
constexpr DWORD kFindFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

// The application's name as the application object holds it.
std::string AgentName() {
    const CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pszAppName != nullptr) return app->m_pszAppName;
    return tarvel::ui::ApplicationName();
}

ULONGLONG FileTimeValue(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Whether the remote file exists, and what its directory entry says: the
// whole listed size (all 64 bits) for the display, the size of a plain file
// (a link's size is that of the link) to hold the download to, and when it
// last changed, where the server says.
RemoteLook FindRemoteFile(HINTERNET connection, const char* path, DWORD_PTR context) {
    RemoteLook look;
    WIN32_FIND_DATAA found{};
    HINTERNET find = FtpFindFirstFileA(connection, path, &found, kFindFlags, context);
    if (find == nullptr) {
        look.error = GetLastError();
        return look;
    }
    look.found = true;
    look.listedSize = (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        look.fileSize = look.listedSize;
    }
    if (const ULONGLONG modified = FileTimeValue(found.ftLastWriteTime); modified != 0) look.modifiedTime = modified;
    InternetCloseHandle(find);
    return look;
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
    m_run = tarvel::transfer::TransferRun{};
    m_run.callerOffset = m_run.attemptOffset = m_run.localEnd = m_dwResumeOffset;
    EndRun(TransferSteps());
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::TransferSteps() {
    if (auto end = OpenSession()) return *end;  // 1, 2

    if (!m_bCallerHandles) {  // 3
        if (auto end = ConnectWithTimeout(true)) return *end;
        if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};  // checkpoint 3
    }

    StartAnimation();  // 4
    if (auto end = CheckSignedList()) return *end;
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};
    ShowStatus(kStatusGettingFileInfo);

    ProbeRemoteFile();                                                          // 5
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};  // checkpoint 4

    if (auto end = AskBeforeReplacingRemoteFile()) return *end;                 // 6
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};  // checkpoint 5

    return AttemptsUntilDone();  // 7 to 11
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::OpenSession() {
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
        if (m_hSession == nullptr) return FailureAt(TransferStep::Session, GetLastError());
    }
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};  // checkpoint 1

    const INTERNET_STATUS_CALLBACK previous = InternetSetStatusCallback(m_hSession, &ForwardInternetStatus);
    if (previous == INTERNET_INVALID_STATUS_CALLBACK) return FailureAt(TransferStep::Session, GetLastError());
    m_callbackToPutBack = previous;
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};  // checkpoint 2
    return std::nullopt;
}

RemoteLook CFTPTransferDlg::LookAtRemoteFile() {
    return FindRemoteFile(m_hConnection, m_strRemotePath, reinterpret_cast<DWORD_PTR>(this));
}

void CFTPTransferDlg::ProbeRemoteFile() {
    if (m_bIsDownload) {
        HoldDownloadTo(LookAtRemoteFile());
        return;
    }
    try {
        m_run.ullTotalSize = m_fileLocal.GetLength();
        m_run.bSizeKnown = TRUE;
    } catch (CFileException* e) {
        e->Delete();  // goes on without a size, like a download whose probe found nothing
    }
}

void CFTPTransferDlg::HoldDownloadTo(const RemoteLook& look) {
    m_run.firstLook = look;
    m_run.bSizeKnown = look.found ? TRUE : FALSE;
    m_run.ullTotalSize = look.listedSize;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::AskBeforeReplacingRemoteFile() {
    if (m_bIsDownload || !m_bAskBeforeReplace) return std::nullopt;
    if (LookAtRemoteFile().found && ::SendMessageA(m_hWnd, WM_TRANSFER_ASK_REPLACE, 0, 0) == 0) {
        return Finished{FinishKind::DeclinedOrFailed};
    }
    return std::nullopt;
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::AttemptsUntilDone() {
    // A caller's connection is theirs: there is nothing we could connect again.
    tarvel::transfer::RetryCounter counter(m_bCallerHandles ? 0 : m_dwRetries, m_retryPolicy, m_run.localEnd);
    RunEnd end = Attempt();
    for (;;) {
        const auto* failed = std::get_if<Failed>(&end);
        if (failed == nullptr || m_bCancelRequested || !tarvel::transfer::IsTransient(failed->failure)) return end;
        const std::optional<DWORD> wait = counter.AfterFailure(m_run.localEnd, GetTickCount());
        if (!wait) return end;  // the last failure is the one the user sees
        if (!WaitToRetry(*wait, counter)) return Finished{FinishKind::CompletedOrCancelled};
        end = AttemptAgain();
    }
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::AttemptAgain() {
    DropConnection();
    if (auto end = ConnectWithTimeout(false)) return *end;
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};
    if (auto end = ChooseRestartPoint()) return *end;
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};
    return Attempt();
}

void CFTPTransferDlg::DropConnection() {
    if (HINTERNET remote = std::exchange(m_hRemoteFile, nullptr)) InternetCloseHandle(remote);
    if (HINTERNET connection = m_hConnection.exchange(nullptr)) InternetCloseHandle(connection);
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::ChooseRestartPoint() {
    if (!m_bIsDownload) {
        // An upload sends its file again from where the caller began it.
        ResetDisplayCounts();
        m_run.attemptOffset = m_run.localEnd = m_run.callerOffset;
        try {
            m_fileLocal.Seek(static_cast<LONGLONG>(m_run.callerOffset), CFile::begin);
        } catch (CFileException* e) {
            const auto error = static_cast<DWORD>(e->m_lOsError);
            e->Delete();
            return FailureAt(TransferStep::LocalFile, error);
        }
        return std::nullopt;
    }
    const RemoteLook now = LookAtRemoteFile();
    // A look that failed (the connection, not the file) tells nothing: this
    // attempt failed with it.
    if (!now.found && now.error != ERROR_NO_MORE_FILES) return FailureAt(TransferStep::Open, now.error);
    // Bytes of one version of the file must not be followed by another's:
    // resume only what is known to be the same file, in binary.
    if (m_bBinaryMode && !m_run.restartRefused && SameRemoteFile(m_run.firstLook, now)) {
        m_run.attemptOffset = m_run.localEnd;
        return std::nullopt;
    }
    HoldDownloadTo(now);
    return StartOver();
}

void CFTPTransferDlg::ResetDisplayCounts() {
    m_run.ullBytesSoFar = m_run.ullBytesAtLastRefresh = 0;
    m_run.nLastPercent = 0;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::StartOver() {
    m_run.attemptOffset = m_run.localEnd = 0;
    ResetDisplayCounts();
    RestartHash();
    if (!m_replacement.IsPending() && m_dwResumeOffset != 0) {
        // The caller's partial file began another version: it goes back to
        // what it was, and the whole file goes to a new one that replaces it
        // only when whole.
        DropPartialDownload();
        const DWORD error = m_replacement.Create(m_strLocalPath, m_fileLocal);
        return error == ERROR_SUCCESS ? std::nullopt : MaybeEnd(FailureAt(TransferStep::LocalFile, error));
    }
    try {
        // Cut first: gathered bytes are dropped unwritten, not written where they no longer belong.
        m_fileLocal.SetLength(0);
        m_fileLocal.Seek(0, CFile::begin);
    } catch (CFileException* e) {
        const auto error = static_cast<DWORD>(e->m_lOsError);
        e->Delete();
        return FailureAt(TransferStep::LocalFile, error);
    }
    return std::nullopt;
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::Attempt() {
    if (auto end = NegotiateRestart()) return *end;                             // 7
    if (auto end = OpenRemoteFile()) return *end;                               // 8
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};  // checkpoint 6

    ShowStatus(m_bIsDownload ? kStatusDownloading : kStatusUploading);          // 9
    if (auto end = m_bIsDownload ? CopyDownload() : CopyUpload()) return *end;  // 10
    return FinishAttempt();                                                     // 11
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::OpenRemoteFile() {
    const DWORD access = m_bIsDownload ? GENERIC_READ : GENERIC_WRITE;
    const DWORD flags = kFindFlags | (m_bBinaryMode ? FTP_TRANSFER_TYPE_BINARY : FTP_TRANSFER_TYPE_ASCII);
    m_hRemoteFile = FtpOpenFileA(m_hConnection, m_strRemotePath, access, flags, reinterpret_cast<DWORD_PTR>(this));
    if (m_hRemoteFile == nullptr) return FailureAt(TransferStep::Open, GetLastError());
    if (m_dwStallMs != 0) {
        // A silent data connection is as good as a dropped one after this long.
        DWORD stall = m_dwStallMs;
        InternetSetOptionA(m_hRemoteFile, INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
        InternetSetOptionA(m_hRemoteFile, INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
    }
    return std::nullopt;
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::FinishAttempt() {
    if (!m_bIsDownload) {
        if (auto end = ConfirmUpload()) return *end;
        CloseLocalFile();
        return Finished{FinishKind::CompletedOrCancelled};
    }
    if (m_bCancelRequested) {
        DropPartialDownload();
        return Finished{FinishKind::CompletedOrCancelled};
    }
    // The signed list's word comes between the end of the data and the rename.
    if (auto end = CheckPackageDigest()) return *end;
    if (const DWORD error = FinishLocalFile(); error != ERROR_SUCCESS) {
        // The data may not have reached the disk: not a complete file.
        return FailureAt(TransferStep::LocalFile, error);
    }
    RecordAcceptedList();
    return Finished{FinishKind::CompletedOrCancelled};
}

DWORD CFTPTransferDlg::FinishLocalFile() {
    // The file holds exactly the bytes counted, or it is not the download.
    try {
        if (m_fileLocal.GetLength() != m_run.localEnd) return ERROR_WRITE_FAULT;
    } catch (CFileException* e) {
        const auto error = static_cast<DWORD>(e->m_lOsError);
        e->Delete();
        return error;
    }
    if (m_replacement.IsPending()) return m_replacement.Commit(m_fileLocal);
    try {
        m_fileLocal.Close();
    } catch (CFileException* e) {
        const auto error = static_cast<DWORD>(e->m_lOsError);
        e->Delete();
        m_fileLocal.Abort();
        return error;
    }
    return ERROR_SUCCESS;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::ConfirmUpload() {
    // Closing the remote file waits for the server's verdict on the upload.
    HINTERNET remote = std::exchange(m_hRemoteFile, nullptr);
    if (InternetCloseHandle(remote) || m_bCancelRequested) return std::nullopt;
    return FailureAt(TransferStep::Send, GetLastError());
}

CFTPTransferDlg::Failed CFTPTransferDlg::FailureAt(TransferStep step, DWORD error) {
    // The server's words are this thread's last reply right after the call,
    // and the library's reason its error detail, which goes only with the
    // code the latest Internet call on this thread failed with.
    const bool replyTells = error == ERROR_INTERNET_EXTENDED_ERROR;
    return Failed{AttemptFailure{step, error, replyTells ? LastResponseText() : CString(), false},
                  CString(tarvel::inet::LastErrorDetail(error))};
}

void CFTPTransferDlg::EndRun(const RunEnd& end) {
    PutBackCallback();
    // However the run ended short of its end (a checkpoint's Cancel too), a
    // download's new file does not outlive it, and a resumed one is cut back.
    if (m_bIsDownload && (m_replacement.IsPending() || m_fileLocal.IsOpen())) DropPartialDownload();
    if (const auto* failed = std::get_if<Failed>(&end)) {
        const AttemptFailure& failure = failed->failure;
        const DWORD error = failure.error != 0 ? failure.error : GetLastError();
        FailWithReply(tarvel::transfer::MessageFor(failure.step), error, failure.reply, failed->reason);
    } else if (const auto* failedWithText = std::get_if<FailedWithText>(&end)) {
        FailTransfer(failedWithText->strText);
    } else {
        PostFinished(std::get<Finished>(end).kind);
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

void CFTPTransferDlg::PostFinished(FinishKind kind) {
    ::PostMessageA(m_hWnd, WM_TRANSFER_FINISHED, static_cast<WPARAM>(kind), 0);
    m_bFinishPosted = true;
}
