// The copy loops of the worker: 1024-byte chunks between the remote and the
// local file, under the bandwidth cap, reporting progress after each chunk.
// The run's counts go on across attempts: a resumed attempt adds to them.
#include "transfer/ftp_transfer_dlg.h"

#include "transfer/local_file_call.h"
#include "transfer/progress_math.h"
#include "transfer/transfer_ids.h"

using tarvel::transfer::LocalFileCall;
using tarvel::transfer::TransferStep;

namespace {
constexpr DWORD kChunkSize = 1024;
}  // namespace

void CFTPTransferDlg::StartCopyClock() {
    const DWORD now = GetTickCount();
    if (!m_display.copyStarted) {
        m_display.copyStarted = true;
        m_display.startTicks = m_display.lastRefreshTicks = now;
    }
    m_display.throttleStartTicks = now;
    m_display.bytesAtThrottleStart = m_display.bytesSoFar;
}

void CFTPTransferDlg::Report() {
    ReportProgress(m_display.startTicks, m_display.lastRefreshTicks, m_display.bytesSoFar, m_display.bytesAtLastRefresh,
                   m_display.lastPercent, m_display.sizeKnown ? TRUE : FALSE, m_display.totalSize);
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::CopyDownload() {
    // A binary download must end exactly where the size probe said the file
    // ends; ASCII sizes differ by design, and without a file's own size (none
    // found, or a link's) there is nothing to hold it to.
    std::optional<ULONGLONG> expectedEnd;
    if (m_bBinaryMode) expectedEnd = m_attempt.firstLook->fileSize;
    BYTE buffer[kChunkSize];
    StartCopyClock();
    do {
        DWORD dwRead = 0;
        if (!InternetReadFile(m_hRemoteFile, buffer, kChunkSize, &dwRead)) {
            return FailureAt(TransferStep::Receive, GetLastError());
        }
        if (dwRead == 0 || m_bCancelRequested) break;
        const ULONGLONG ullNewEnd = m_attempt.localEnd + dwRead;
        // More than announced (or a restart the server ignored): not written at all.
        if (expectedEnd && ullNewEnd > *expectedEnd) return FailedOnLength(ullNewEnd, *expectedEnd);
        const DWORD error = LocalFileCall([&] { m_fileLocal.Write(buffer, dwRead); });
        if (error != ERROR_SUCCESS) return FailureAt(TransferStep::LocalFile, error);
        HashWritten(buffer, dwRead);
        m_attempt.localEnd = ullNewEnd;
        Throttle(m_display.throttleStartTicks, m_display.bytesSoFar - m_display.bytesAtThrottleStart);
        m_display.bytesSoFar += dwRead;
        Report();
        SaveProgressNow();
    } while (!m_bCancelRequested);
    // The server confirmed the end of the data, yet the file does not end where it said.
    if (!m_bCancelRequested && expectedEnd && m_attempt.localEnd != *expectedEnd) {
        return FailedOnLength(m_attempt.localEnd, *expectedEnd);
    }
    return std::nullopt;
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::FailedOnLength(ULONGLONG ullLocalEnd, ULONGLONG ullExpectedEnd) const {
    CString strLocalEnd;
    CString strExpectedEnd;
    strLocalEnd.Format("%llu", static_cast<unsigned long long>(ullLocalEnd));
    strExpectedEnd.Format("%llu", static_cast<unsigned long long>(ullExpectedEnd));
    CString strReason;
    AfxFormatString2(strReason, tarvel::transfer::kLengthMismatchDetail, strLocalEnd, strExpectedEnd);
    CString strText;
    AfxFormatString1(strText, tarvel::transfer::kMessageDownloadError, CString("\n") + strReason);
    return FailedWithText{strText, tarvel::transfer::RunOutcome::ProtocolError};
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::CopyUpload() {
    BYTE buffer[kChunkSize];
    StartCopyClock();
    do {
        UINT nRead = 0;
        const DWORD error = LocalFileCall([&] { nRead = m_fileLocal.Read(buffer, kChunkSize); });
        if (error != ERROR_SUCCESS) return FailureAt(TransferStep::LocalFile, error);
        if (nRead == 0) break;
        // A chunk once read is always offered to the server.
        DWORD dwWritten = 0;
        if (!InternetWriteFile(m_hRemoteFile, buffer, nRead, &dwWritten)) {
            return FailureAt(TransferStep::Send, GetLastError());
        }
        m_attempt.localEnd += dwWritten;
        if (dwWritten != 0 && !m_bCancelRequested) {
            m_display.bytesSoFar += dwWritten;
            Report();
        }
        Throttle(m_display.throttleStartTicks, m_display.bytesSoFar - m_display.bytesAtThrottleStart);
    } while (!m_bCancelRequested);
    return std::nullopt;
}

void CFTPTransferDlg::Throttle(DWORD dwStartTicks, ULONGLONG ullCountedBytes) {
    if (!(m_dRateCap > 0.0)) return;
    const DWORD elapsed = GetTickCount() - dwStartTicks;
    const auto pause = tarvel::transfer::ThrottlePause(m_dRateCap, elapsed, ullCountedBytes);
    if (!pause) return;
    // What the upload gathered goes out before the pause, not after it: a
    // server sees the bytes as they are counted, and no idle data connection.
    if (!m_bIsDownload && m_hRemoteFile != nullptr) FtpFlushFile(m_hRemoteFile);
    Sleep(*pause);
}
