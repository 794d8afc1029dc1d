// The copy loops of the worker: 1024-byte chunks between the remote and the
// local file, under the bandwidth cap, reporting progress after each chunk.
#include "transfer/ftp_transfer_dlg.h"

#include "transfer/progress_math.h"

namespace {
constexpr DWORD kChunkSize = 1024;
// "檔案長度 %1 位元組與伺服器公布的大小 %2 位元組不符"
constexpr UINT kLengthMismatchMessage = 143;
}  // namespace

std::optional<CFTPTransferDlg::RunEnd> CFTPTransferDlg::CopyDownload(BOOL bSizeKnown, ULONGLONG ullTotalSize,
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
        if (!InternetReadFile(m_hRemoteFile, buffer, kChunkSize, &dwRead)) return FailedWithCode{116, GetLastError()};
        if (dwRead == 0 || m_bCancelRequested) break;
        ullLocalEnd += dwRead;
        // More than announced (or a restart the server ignored): not written at all.
        if (expectedEnd && ullLocalEnd > *expectedEnd) return FailedOnLength(ullLocalEnd, *expectedEnd);
        try {
            m_fileLocal.Write(buffer, dwRead);
        } catch (CFileException* e) {
            const DWORD error = static_cast<DWORD>(e->m_lOsError);
            e->Delete();
            return FailedWithCode{116, error};
        }
        Throttle(dwStartTicks, ullBytesSoFar);
        ullBytesSoFar += dwRead;
        ReportProgress(dwStartTicks, dwLastRefreshTicks, ullBytesSoFar, ullBytesAtLastRefresh, nLastPercent, bSizeKnown,
                       ullTotalSize);
    } while (!m_bCancelRequested);
    // The server confirmed the end of the data, yet the file does not end where it said.
    if (!m_bCancelRequested && expectedEnd && ullLocalEnd != *expectedEnd) {
        return FailedOnLength(ullLocalEnd, *expectedEnd);
    }
    return std::nullopt;
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::FailedOnLength(ULONGLONG ullLocalEnd, ULONGLONG ullExpectedEnd) const {
    CString strLocalEnd;
    CString strExpectedEnd;
    strLocalEnd.Format("%llu", static_cast<unsigned long long>(ullLocalEnd));
    strExpectedEnd.Format("%llu", static_cast<unsigned long long>(ullExpectedEnd));
    CString strReason;
    AfxFormatString2(strReason, kLengthMismatchMessage, strLocalEnd, strExpectedEnd);
    CString strText;
    AfxFormatString1(strText, 116, CString("\n") + strReason);
    return FailedWithText{strText};
}

std::optional<CFTPTransferDlg::RunEnd> CFTPTransferDlg::CopyUpload(BOOL bSizeKnown, ULONGLONG ullTotalSize) {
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
            return FailedWithCode{116, error};
        }
        if (nRead == 0) break;
        // A chunk once read is always offered to the server.
        DWORD dwWritten = 0;
        if (!InternetWriteFile(m_hRemoteFile, buffer, nRead, &dwWritten)) return FailedWithCode{126, GetLastError()};
        if (dwWritten != 0 && !m_bCancelRequested) {
            ullBytesSoFar += dwWritten;
            ReportProgress(dwStartTicks, dwLastRefreshTicks, ullBytesSoFar, ullBytesAtLastRefresh, nLastPercent,
                           bSizeKnown, ullTotalSize);
        }
        Throttle(dwStartTicks, ullBytesSoFar);
    } while (!m_bCancelRequested);
    return std::nullopt;
}

void CFTPTransferDlg::Throttle(DWORD dwStartTicks, ULONGLONG ullCountedBytes) {
    if (!(m_dRateCap > 0.0)) return;
    const DWORD elapsed = GetTickCount() - dwStartTicks;
    if (const auto pause = tarvel::transfer::ThrottlePause(m_dRateCap, elapsed, ullCountedBytes)) Sleep(*pause);
}
