// A download fetched in pieces over several connections. The attempt that
// gets this far hands its logged-in connection to the SegmentedDownload,
// which adds the others; the progress display, the bandwidth cap and Cancel
// cover them all. What they leave behind (done ranges) is where the next
// attempt goes on; a remote file that changed, or a server that will not
// restart, sends the run back to one connection from byte 0.
#include <algorithm>
#include <string>
#include <vector>

#include "inet/protocol_trace.h"
#include "transfer/ftp_command_entry.h"
#include "transfer/ftp_transfer_dlg.h"
#include "transfer/local_file_call.h"
#include "transfer/segmented_download.h"
#include "transfer/transfer_ids.h"

using tarvel::transfer::ByteRange;
using tarvel::transfer::LocalFileCall;
using tarvel::transfer::RangePlan;
using tarvel::transfer::SegmentedDownload;
using tarvel::transfer::SegmentedOutcome;
using tarvel::transfer::SegmentedResult;
using tarvel::transfer::TransferStep;

namespace {
constexpr UINT kHashChunk = 1024 * 1024;

ULONGLONG BytesIn(const std::vector<ByteRange>& ranges) {
    ULONGLONG bytes = 0;
    for (const ByteRange& range : ranges) bytes += range.end - range.begin;
    return bytes;
}
}  // namespace

DWORD CFTPTransferDlg::Connections() const {
    return std::clamp<DWORD>(m_dwConnections, 1, tarvel::transfer::kMostConnections);
}

std::vector<ByteRange> CFTPTransferDlg::RangesDone() const {
    if (m_attempt.piecesFetched) return m_attempt.rangesDone;
    if (m_attempt.localEnd == 0) return {};
    return {ByteRange{0, m_attempt.localEnd}};
}

bool CFTPTransferDlg::FetchesInPieces() const {
    if (!m_bIsDownload || !m_bBinaryMode || m_bCallerHandles) return false;
    if (m_attempt.onOneConnection || m_attempt.restartRefused || !m_attempt.firstLook) return false;
    // Without a size and a time the pieces could not be held to one version of the file.
    const std::optional<ULONGLONG>& size = m_attempt.firstLook->fileSize;
    if (!size || !m_attempt.firstLook->modifiedTime || g_ftpCommandEntry.m_pfnFtpCommand == nullptr) return false;
    // Bytes done beyond those from the start (a kept download's, say): only
    // pieces fill the holes between them, even over one connection.
    const std::vector<ByteRange> done = RangesDone();
    if (!done.empty() && (done.size() > 1 || done.front().begin != 0)) return true;
    return m_dwConnections >= 2 && *size - std::min(*size, BytesIn(done)) >= 2 * tarvel::transfer::kSmallestPiece;
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::FetchInPieces() {
    const ULONGLONG size = *m_attempt.firstLook->fileSize;
    // Pieces are written where they belong, around the file position; room
    // for the whole file is set aside first where the file system can.
    if (const DWORD error = LocalFileCall([&] {
            m_fileLocal.Flush();
            m_fileLocal.ReserveSpace(size);
        });
        error != ERROR_SUCCESS) {
        return FailureAt(TransferStep::LocalFile, error);
    }
    RangePlan plan(size, RangesDone(), Connections(), tarvel::transfer::kSmallestPiece,
                   tarvel::transfer::kSmallestTakeoverHalf);
    SegmentedDownload download(PiecesRequest(), m_hConnection.exchange(nullptr), plan, m_fileLocal, m_bCancelRequested);
    tarvel::inet::TraceEvent("Fetching " + std::to_string(size - plan.BytesDone()) + " bytes over up to " +
                             std::to_string(Connections()) + " connections");
    ShowStatus(tarvel::transfer::kStatusDownloading);
    StartCopyClock();
    const ULONGLONG bytesBefore = m_display.bytesSoFar;
    const SegmentedResult result = download.Run([&] {
        m_display.bytesSoFar = bytesBefore + download.BytesFetched();
        Report();
        SaveKeptRecord(download.Done(), false);
    });
    m_display.bytesSoFar = bytesBefore + download.BytesFetched();  // the last piece's end, too
    m_attempt.piecesFetched = true;
    // Later attempts restart where their own bytes end, never at the caller's offset.
    m_attempt.restartNegotiated = true;
    m_attempt.rangesDone = plan.Done();
    m_attempt.localEnd = plan.ContiguousEnd();
    switch (result.outcome) {
    case SegmentedOutcome::Complete: return FinishPieces();
    case SegmentedOutcome::Cancelled: return Finished{FinishKind::CompletedOrCancelled};
    case SegmentedOutcome::Failed: return Failed{result.failure, result.reason};
    case SegmentedOutcome::RestartRefused: m_attempt.restartRefused = true; break;
    case SegmentedOutcome::Changed: break;
    }
    // The rest of the run goes over one connection, from a new look at the file.
    m_attempt.onOneConnection = true;
    if (auto end = KeepContiguousPrefix()) return *end;
    if (auto end = ConnectWithTimeout(false)) return *end;
    if (auto end = ChooseRestartPoint()) return *end;
    return MoveData();
}

tarvel::transfer::SegmentedRequest CFTPTransferDlg::PiecesRequest() const {
    tarvel::transfer::SegmentedRequest request;
    request.session = m_hSession;
    request.host = m_strHost.GetString();
    request.port = m_nServerPort;
    request.user = m_strAccount.GetString();
    request.password = m_strPassword.GetString();
    request.connectFlags = ConnectFlags();
    request.remotePath = m_strRemotePath.GetString();
    request.firstLook = *m_attempt.firstLook;
    request.connections = Connections();
    request.stallMs = m_dwStallMs;
    request.rateCapBytesPerMs = m_dRateCap;
    request.retries = m_dwRetries;
    request.retryPolicy = m_retryPolicy;
    return request;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::KeepContiguousPrefix() {
    // One connection writes on from where the bytes done from the start end.
    m_recordSaver.Drain();  // none claims bytes about to be cut
    m_attempt.piecesFetched = false;
    m_attempt.rangesDone.clear();
    const DWORD error = LocalFileCall([this] {
        m_fileLocal.SetLength(m_attempt.localEnd);
        m_fileLocal.Seek(static_cast<LONGLONG>(m_attempt.localEnd), CFile::begin);
    });
    if (error != ERROR_SUCCESS) return FailureAt(TransferStep::LocalFile, error);
    m_attempt.startOffset = m_attempt.localEnd;
    // What one connection adds is hashed as it comes, after these bytes.
    return HashFileUpTo(m_attempt.localEnd);
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::FinishPieces() {
    m_attempt.localEnd = *m_attempt.firstLook->fileSize;
    m_attempt.piecesFetched = false;
    m_attempt.rangesDone.clear();
    if (auto end = HashFileUpTo(m_attempt.localEnd)) return *end;
    return FinishAttempt();
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::HashFileUpTo(ULONGLONG fileEnd) {
    if (!m_check) return std::nullopt;
    // The pieces came in any order: the digest is taken over the file as it
    // now lies, in order (before it takes the target's name, or before one
    // connection adds the rest).
    RestartHash();
    std::vector<BYTE> buffer(kHashChunk);
    for (ULONGLONG offset = 0; offset < fileEnd;) {
        if (auto end = CancelPoint()) return end;
        const UINT want = static_cast<UINT>(std::min<ULONGLONG>(kHashChunk, fileEnd - offset));
        UINT got = 0;
        DWORD error = LocalFileCall([&] { got = m_fileLocal.ReadAt(buffer.data(), want, offset); });
        if (error == ERROR_SUCCESS && got != want) error = ERROR_HANDLE_EOF;
        if (error != ERROR_SUCCESS) return FailureAt(TransferStep::LocalFile, error);
        HashWritten(buffer.data(), got);
        offset += got;
    }
    return std::nullopt;
}
