// Ending a transfer in failure: one message for the dialog to show, the
// partial download dropped, and the completion notice.
#include "transfer/ftp_transfer_dlg.h"

#include "transfer/failure_text.h"
#include "transfer/local_file_call.h"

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
    // The partial download has gone already: EndRun drops it before it fails.
    m_strFailure = m_strFailureNote.IsEmpty() ? strText : strText + "\n" + m_strFailureNote;
    PostFinished(FinishKind::DeclinedOrFailed);
}

void CFTPTransferDlg::DropPartialDownload() {
    // No record is written for a file about to go.
    m_recordSaver.Drain();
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
    // file already let go of (a failed close) is never reopened by its path:
    // the name may by now name another file.
    if (m_fileLocal.IsOpen()) tarvel::transfer::LocalFileCall([this] { m_fileLocal.SetLength(m_dwResumeOffset); });
    CloseLocalFile();
}

void CFTPTransferDlg::CloseLocalFile() {
    // A failed close is not reported: the file is dropped or left as it is
    // either way, and the descriptor is released.
    if (!m_fileLocal.IsOpen()) return;
    if (tarvel::transfer::LocalFileCall([this] { m_fileLocal.Close(); }) != ERROR_SUCCESS) m_fileLocal.Abort();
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
        m_recordSaver.Drain();
        if (m_bIsDownload) DropPartialDownload();
    } catch (...) {}
    try {
        m_outcome = tarvel::transfer::RunOutcome::Failed;
        PostFinished(FinishKind::DeclinedOrFailed);
    } catch (...) {}
}
