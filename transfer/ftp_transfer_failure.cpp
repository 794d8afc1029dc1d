// Ending a transfer in failure: one message for the dialog to show, the
// partial download dropped, and the completion notice.
#include "transfer/ftp_transfer_dlg.h"

#include "transfer/failure_text.h"
#include "transfer/ftp_last_response.h"

void CFTPTransferDlg::FailWithCode(UINT nMessageID, DWORD dwError) {
    if (dwError == 0) dwError = GetLastError();
    FailWithReply(nMessageID, dwError,
                  dwError == tarvel::transfer::kExtendedError ? LastResponseText() : CString());
}

void CFTPTransferDlg::FailWithReply(UINT nMessageID, DWORD dwError, const CString& strReply) {
    FailTransfer(tarvel::transfer::FailureText(nMessageID, dwError, strReply));
}

void CFTPTransferDlg::FailTransfer(const CString& strText) {
    // A hostile server could echo the password back in its reply.
    m_strFailure = tarvel::transfer::WithoutSecret(strText, m_strPassword);
    if (m_bIsDownload) DropPartialDownload();
    PostFinished(1);
}

void CFTPTransferDlg::DropPartialDownload() {
    if (m_dwResumeOffset != 0) {
        // What was there before the offset stays; only this run's bytes go.
        if (m_fileLocal.IsOpen()) {
            try {
                m_fileLocal.SetLength(m_dwResumeOffset);
            } catch (CFileException* e) {
                e->Delete();
            }
        }
        CloseLocalFile();
        return;
    }
    CloseLocalFile();
    DeleteFileA(m_strLocalPath);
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
