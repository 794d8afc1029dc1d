// The copy loops of the worker: 1024-byte chunks between the remote and the
// local file, under the bandwidth cap, reporting progress after each chunk.
#include "transfer/ftp_transfer_dlg.h"

#include "transfer/progress_math.h"

namespace {
constexpr DWORD kChunkSize = 1024;
// "檔案長度 %1 位元組與伺服器公布的大小 %2 位元組不符"
constexpr UINT kLengthMismatchMessage = 143;
}  // namespace

bool CFTPTransferDlg::CopyDownload(INTERNET_STATUS_CALLBACK pPrevious, BOOL bSizeKnown, ULONGLONG ullTotalSize,
                                   std::optional<ULONGLONG> expectedEnd) {
    BYTE buffer[kChunkSize];
    ULONGLONG ullLocalEnd = m_dwResumeOffset;  // where the local file ends with this run's bytes
    const DWORD dwStartTicks = GetTickCount();
    ULONGLONG ullBytesSoFar = 0;
    DWORD dwLastRefreshTicks = dwStartTicks;
    ULONGLONG ullBytesAtLastRefresh = 0;
    int nLastPercent = 0;
    do {
        DWORD dwRead = 0;
        if (!InternetReadFile(m_hRemoteFile, buffer, kChunkSize, &dwRead)) {
            const DWORD error = GetLastError();
            PutBackCallback(pPrevious);
            FailWithCode(116, error);
            return false;
        }
        if (dwRead == 0 || m_bCancelRequested) break;
        ullLocalEnd += dwRead;
        // More than announced (or a restart the server ignored): not written at all.
        if (expectedEnd && ullLocalEnd > *expectedEnd) {
            FailOnLength(pPrevious, ullLocalEnd, *expectedEnd);
            return false;
        }
        try {
            m_fileLocal.Write(buffer, dwRead);
        } catch (CFileException* e) {
            const DWORD error = static_cast<DWORD>(e->m_lOsError);
            e->Delete();
            PutBackCallback(pPrevious);
            FailWithCode(116, error);
            return false;
        }
        Throttle(dwStartTicks, ullBytesSoFar);
        ullBytesSoFar += dwRead;
        ReportProgress(dwStartTicks, dwLastRefreshTicks, ullBytesSoFar, ullBytesAtLastRefresh, nLastPercent, bSizeKnown,
                       ullTotalSize);
    } while (!m_bCancelRequested);
    // The server confirmed the end of the data, yet the file does not end where it said.
    if (!m_bCancelRequested && expectedEnd && ullLocalEnd != *expectedEnd) {
        FailOnLength(pPrevious, ullLocalEnd, *expectedEnd);
        return false;
    }
    return true;
}

void CFTPTransferDlg::FailOnLength(INTERNET_STATUS_CALLBACK pPrevious, ULONGLONG ullLocalEnd,
                                   ULONGLONG ullExpectedEnd) {
    CString strLocalEnd;
    CString strExpectedEnd;
    strLocalEnd.Format("%llu", static_cast<unsigned long long>(ullLocalEnd));
    strExpectedEnd.Format("%llu", static_cast<unsigned long long>(ullExpectedEnd));
    CString strReason;
    AfxFormatString2(strReason, kLengthMismatchMessage, strLocalEnd, strExpectedEnd);
    CString strText;
    AfxFormatString1(strText, 116, CString("\n") + strReason);
    PutBackCallback(pPrevious);
    FailTransfer(strText);
}

bool CFTPTransferDlg::CopyUpload(INTERNET_STATUS_CALLBACK pPrevious, BOOL bSizeKnown, ULONGLONG ullTotalSize) {
    BYTE buffer[kChunkSize];
    const DWORD dwStartTicks = GetTickCount();
    ULONGLONG ullBytesSoFar = 0;
    DWORD dwLastRefreshTicks = dwStartTicks;
    ULONGLONG ullBytesAtLastRefresh = 0;
    int nLastPercent = 0;
    do {
        UINT nRead = 0;
        try {
            nRead = m_fileLocal.Read(buffer, kChunkSize);
        } catch (CFileException* e) {
            const DWORD error = static_cast<DWORD>(e->m_lOsError);
            e->Delete();
            PutBackCallback(pPrevious);
            FailWithCode(116, error);
            return false;
        }
        if (nRead == 0) break;
        // A chunk once read is always offered to the server.
        DWORD dwWritten = 0;
        if (!InternetWriteFile(m_hRemoteFile, buffer, nRead, &dwWritten)) {
            const DWORD error = GetLastError();
            PutBackCallback(pPrevious);
            FailWithCode(126, error);
            return false;
        }
        if (dwWritten != 0 && !m_bCancelRequested) {
            ullBytesSoFar += dwWritten;
            ReportProgress(dwStartTicks, dwLastRefreshTicks, ullBytesSoFar, ullBytesAtLastRefresh, nLastPercent,
                           bSizeKnown, ullTotalSize);
        }
        Throttle(dwStartTicks, ullBytesSoFar);
    } while (!m_bCancelRequested);
    return true;
}

void CFTPTransferDlg::Throttle(DWORD dwStartTicks, ULONGLONG ullCountedBytes) {
    if (!(m_dRateCap > 0.0)) return;
    const DWORD elapsed = GetTickCount() - dwStartTicks;
    if (const auto pause = tarvel::transfer::ThrottlePause(m_dRateCap, elapsed, ullCountedBytes)) Sleep(*pause);
}
