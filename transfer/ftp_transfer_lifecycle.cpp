// The dialog's side of a transfer, on the user-interface thread: preparing the
// local file, starting the worker, Cancel, the worker's question and its
// completion notice, and the release of the worker and the Internet handles.
#include "transfer/ftp_transfer_dlg.h"

#include <filesystem>
#include <system_error>

#include "transfer/failure_text.h"
#include "transfer/transfer_ids.h"
#include "transfer/worker_handle.h"

using namespace tarvel::transfer;

namespace {
constexpr BYTE kDirectoryAttribute = 0x10;

void ShowCodeMessage(UINT nMessageID, LONG code) {
    CString text;
    AfxFormatString1(text, nMessageID, CodeText(static_cast<DWORD>(code)));
    AfxMessageBox(text, MB_OK);
}

void ShowFolderMessage(const CString& folder, DWORD code) {
    CString text;
    AfxFormatString2(text, kMessageFolderTakesNoNewFile, folder, CodeText(code));
    AfxMessageBox(text, MB_OK);
}

// The folder a local path is in, as the user would find it.
CString FolderOf(const CString& path) {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::absolute(path.GetString(), ignored).parent_path();
    return CString(folder.string());
}
}  // namespace

BOOL CFTPTransferDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    m_wndAnimation.SendMessage(ACM_OPEN, 0, kTransferClip);
    m_wndProgress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));

    CFileStatus status;
    const BOOL bExists = CFile::GetStatus(m_strLocalPath, status);
    CFileException error;

    if (m_bIsDownload) {
        if (bExists && m_bAskBeforeReplace) {
            CString question;
            AfxFormatString1(question, kQuestionReplace, m_strLocalPath);
            if (AfxMessageBox(question, MB_YESNO) != IDYES) {
                m_outcome = RunOutcome::Declined;
                EndDialog(IDCANCEL);
                return TRUE;
            }
        }
        if (!OpenDownloadFile(bExists, status)) {
            m_outcome = RunOutcome::LocalFile;
            EndDialog(IDCANCEL);
            return TRUE;
        }
    } else if (!m_fileLocal.Open(m_strLocalPath, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        ShowCodeMessage(kMessageOpenUploadFile, error.m_lOsError);
        m_outcome = RunOutcome::LocalFile;
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if (!PrepareLocalFile()) {
        m_outcome = RunOutcome::LocalFile;
        EndDialog(IDCANCEL);
        return TRUE;
    }

    CString heading;
    if (m_bIsDownload) {
        AfxFormatString2(heading, kHeadingDownload, m_strRemotePath, "FTP 伺服器");
    } else {
        AfxFormatString2(heading, kHeadingUpload, m_strRemotePath, m_strHost);
    }
    m_wndHeading.SetWindowText(heading);

    m_pWorker.reset(AfxBeginThread(RunTransferThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr));
    if (!m_pWorker) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    m_pWorker->m_bAutoDelete = FALSE;
    ::ResumeThread(m_pWorker->m_hThread);
    return TRUE;
}

BOOL CFTPTransferDlg::OpenDownloadFile(BOOL bExists, const CFileStatus& status) {
    CFileException error;
    if (m_dwResumeOffset == 0) {
        // From byte 0 the download goes to a new file, which takes the
        // target's place only when whole and checked: what is there stays as
        // it is until then. A folder there could never be replaced.
        if (bExists && (status.m_attribute & kDirectoryAttribute)) {
            ShowCodeMessage(kMessageOpenDownloadFile, static_cast<LONG>(ERROR_ACCESS_DENIED));
            return FALSE;
        }
        // A partial download an earlier run kept for this target is taken over.
        if (AdoptKeptPartial()) {
            m_bAdoptedKept = true;
            return TRUE;
        }
        const DWORD code = m_replacement.Create(m_strLocalPath, m_fileLocal);
        if (code == ERROR_SUCCESS) return TRUE;
        if (RefusesNewFile(code)) {
            ShowFolderMessage(FolderOf(m_strLocalPath), code);
        } else {
            ShowCodeMessage(kMessageOpenDownloadFile, static_cast<LONG>(code));
        }
        return FALSE;
    }
    // A resumed download continues the user's partial file in place.
    const UINT flags = bExists ? (CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyWrite)
                               : (CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite);
    if (m_fileLocal.Open(m_strLocalPath, flags, &error)) return TRUE;
    ShowCodeMessage(kMessageOpenDownloadFile, error.m_lOsError);
    return FALSE;
}

BOOL CFTPTransferDlg::PrepareLocalFile() {
    // A download is cut (or extended) to the resume offset; an upload starts
    // reading there. The offset is unsigned: up to 4 GiB - 1.
    // From byte 0 there is nothing to do: a download's new file is empty (and
    // the user's file is never cut before the end), an upload starts there.
    const LONGLONG offset = m_dwResumeOffset;
    if (offset == 0) return TRUE;
    try {
        m_fileLocal.Seek(offset, CFile::begin);
        if (m_bIsDownload) m_fileLocal.SetLength(m_dwResumeOffset);
    } catch (CFileException* e) {
        const LONG code = e->m_lOsError;
        e->Delete();
        ShowCodeMessage(kMessageLocalPositionError, code);
        return FALSE;
    }
    return TRUE;
}

LRESULT CFTPTransferDlg::OnTransferFinished(WPARAM wParam, LPARAM /*lParam*/) {
    m_bWorkerDone = TRUE;
    m_wndAnimation.SendMessage(ACM_STOP, 0, 0);
    if (m_bCancelRequested) {
        m_outcome = RunOutcome::Cancelled;
        EndDialog(IDCANCEL);
    } else if (static_cast<FinishKind>(wParam) != FinishKind::CompletedOrCancelled) {
        if (!m_strFailure.IsEmpty()) AfxMessageBox(m_strFailure, MB_OK);
        EndDialog(IDCANCEL);
    } else {
        EndDialog(IDOK);
    }
    return 0;
}

LRESULT CFTPTransferDlg::OnTransferAskReplace(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    CString question;
    AfxFormatString1(question, kQuestionReplace, m_strRemotePath);
    return AfxMessageBox(question, MB_YESNO) == IDYES ? 1 : 0;
}

void CFTPTransferDlg::OnCancel() { RequestCancel(); }

void CFTPTransferDlg::OnClose() {
    if (m_bWorkerDone) {
        Default();
        return;
    }
    RequestCancel();
}

void CFTPTransferDlg::RequestCancel() {
    // The dialog stays until the worker reports; Cancel cannot be pressed twice.
    m_bCancelRequested = TRUE;
    {
        // Taken and let go: a worker about to wait between attempts sees the
        // request before it waits, or is woken.
        std::lock_guard lock(m_wakeMutex);
    }
    m_wakeWorker.notify_all();
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
    ShowStatus(kStatusCancelling);
    WakeBlockedCall();
}

void CFTPTransferDlg::WakeBlockedCall() {
    // A worker waiting on a silent server would see the request only when
    // its call returns, as late as the receive time-out. Closing our own
    // session wakes every call on it and below it; whatever fails from then
    // on ends the run as cancelled (no failure is shown after Cancel). A
    // caller's session and connection stay open and theirs: closing the
    // remote file a download reads on them wakes its read, and the
    // connection reads the server's answer to the abandoned transfer before
    // its next command. An upload's close would send the rest and wait for
    // the server's verdict here; the worker stops at its next check instead.
    if (m_bCallerHandles) {
        if (m_bIsDownload) CloseHandleIn(m_hRemoteFile);
        return;
    }
    CloseHandleIn(m_hSession);
}

void CFTPTransferDlg::OnDestroy() {
    if (m_pWorker) {
        WaitForSingleObject(m_pWorker->m_hThread, INFINITE);
        m_pWorker.reset();
    }
    CloseHandleIn(m_hRemoteFile);
    if (!m_bCallerHandles) {
        CloseHandleIn(m_hConnection);
        CloseHandleIn(m_hSession);
    }
    m_hConnection = nullptr;
    m_hSession = nullptr;
    // A download that never ran (no worker) leaves no new file behind.
    m_replacement.Discard(m_fileLocal);
    CDialog::OnDestroy();
}
