// Ending a transfer in failure: one message for the dialog to show, the
// partial download dropped, and the completion notice.
#include "transfer/ftp_transfer_dlg.h"

#include "inet/error_detail.h"
#include "transfer/failure_text.h"
#include "transfer/ftp_last_response.h"

void CFTPTransferDlg::FailWithCode(UINT nMessageID, DWORD dwError) {
    if (dwError == 0) dwError = GetLastError();
    FailWithReply(nMessageID, dwError, dwError == tarvel::transfer::kExtendedError ? LastResponseText() : CString(),
                  CString(tarvel::inet::LastErrorDetail(dwError)));
}

CString CFTPTransferDlg::ShownReply(const CString& strReply) const {
    // Only a named account sends a password; the message texts and error
    // codes around the reply are never touched.
    return tarvel::transfer::ReplyToShow(strReply, m_strAccount.IsEmpty() ? CString() : m_strPassword);
}

void CFTPTransferDlg::FailWithReply(UINT nMessageID, DWORD dwError, const CString& strReply, const CString& strReason) {
    // The reason comes bounded and free of control characters from the library.
    FailTransfer(tarvel::transfer::FailureText(nMessageID, dwError, ShownReply(strReply), strReason));
}

void CFTPTransferDlg::FailTransfer(const CString& strText) {
    m_strFailure = strText;
    if (m_bIsDownload) DropPartialDownload();
    PostFinished(FinishKind::DeclinedOrFailed);
}

void CFTPTransferDlg::DropPartialDownload() {
    if (m_replacement.IsPending()) {
        // Only the new file goes; the target was never touched.
        m_replacement.Discard(m_fileLocal);
        return;
    }
    if (m_dwResumeOffset == 0) {
        // From byte 0 nothing is ever written at the user's path before the
        // end: there is nothing of theirs to take back.
        CloseLocalFile();
        return;
    }
    // What was there before the offset stays; only this run's bytes go. A
    // file that a failed close has already let go of is reopened by its path
    // for that.
    CFile reopened;
    CFile* file = &m_fileLocal;
    if (!m_fileLocal.IsOpen()) file = reopened.Open(m_strLocalPath, CFile::modeWrite) ? &reopened : nullptr;
    if (file != nullptr) {
        try {
            file->SetLength(m_dwResumeOffset);
        } catch (CFileException* e) {
            e->Delete();
        }
    }
    CloseLocalFile();
}

void CFTPTransferDlg::CloseLocalFile() {
    // A failed close is not reported: the file is dropped or left as it is
    // either way, and the descriptor is released.
    if (!m_fileLocal.IsOpen()) return;
    try {
        m_fileLocal.Close();
    } catch (CFileException* e) {
        e->Delete();
        m_fileLocal.Abort();
    }
}

void CFTPTransferDlg::EndRunAfterException() noexcept {
    // Once the run's end has been posted, its promises have been kept.
    if (m_bFinishPosted) return;
    // Each promise on its own: one that throws again keeps none of the others
    // from being kept, and the dialog hears of the end in any case.
    try {
        PutBackCallback();
    } catch (...) {}
    try {
        if (m_bIsDownload) DropPartialDownload();
    } catch (...) {}
    try {
        PostFinished(FinishKind::DeclinedOrFailed);
    } catch (...) {}
}
