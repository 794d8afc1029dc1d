// The attempts of a run. Each attempt connects (unless the caller's
// connection is used), checks the signed list until one attempt has, looks
// at the remote file, negotiates where to begin and moves the data; when it
// fails, IsTransient alone decides whether another may follow, and the
// RetryCounter whether one still may. Every decision is a trace event.
#include <string>
#include <variant>

#include "inet/protocol_trace.h"
#include "transfer/failure_text.h"
#include "transfer/ftp_transfer_dlg.h"
#include "transfer/local_file_call.h"
#include "transfer/transfer_ids.h"
#include "transfer/worker_handle.h"

using tarvel::transfer::AttemptFailure;
using tarvel::transfer::FindRemoteFile;
using tarvel::transfer::kStatusDownloading;
using tarvel::transfer::kStatusGettingFileInfo;
using tarvel::transfer::kStatusUploading;
using tarvel::transfer::LocalFileCall;
using tarvel::transfer::LookLostConnection;
using tarvel::transfer::RemoteLook;
using tarvel::transfer::TransferStep;

namespace {
constexpr DWORD kFindFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
constexpr DWORD kMsPerSecond = 1000;

void TraceDecision(const std::string& text) { tarvel::inet::TraceEvent(text); }

std::string Number(ULONGLONG value) { return std::to_string(value); }

// How an attempt failed, for the trace: the step's code and the reply's first line.
std::string FailureSummary(const AttemptFailure& failure) {
    std::string text = "error " + Number(failure.error);
    if (const UINT code = tarvel::transfer::ReplyCode(failure.reply); code != 0) text += ", reply " + Number(code);
    return text;
}
}  // namespace

RemoteLook CFTPTransferDlg::LookAtRemoteFile() {
    return FindRemoteFile(m_hConnection, m_strRemotePath, reinterpret_cast<DWORD_PTR>(this));
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::AttemptsUntilDone() {
    // A caller's connection is theirs: there is nothing we could connect again.
    tarvel::transfer::RetryCounter counter(m_bCallerHandles ? 0 : m_dwRetries, m_retryPolicy, m_attempt.localEnd);
    for (;;) {
        RunEnd end = Attempt();
        const auto* failed = std::get_if<Failed>(&end);
        if (failed == nullptr || m_bCancelRequested) return end;
        const std::string failure =
            "Attempt " + Number(m_attempt.number) + " failed (" + FailureSummary(failed->failure) + ")";
        if (!tarvel::transfer::IsTransient(failed->failure)) {
            TraceDecision(failure + ": giving up, another attempt would fail the same way");
            return end;
        }
        const std::optional<DWORD> wait = counter.AfterFailure(m_attempt.localEnd, GetTickCount());
        if (!wait) {
            TraceDecision(failure + ": giving up, no attempts left");
            return end;  // the last failure is the one the user sees
        }
        TraceDecision(failure + ": trying again in " + Number(*wait / kMsPerSecond) + " s (attempt " +
                      Number(counter.AttemptNumber()) + " of " + Number(counter.AttemptsAllowed()) + ")");
        if (!WaitToRetry(*wait, counter)) return Finished{FinishKind::CompletedOrCancelled};
        DropConnection();
    }
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::Attempt() {
    ++m_attempt.number;
    TraceDecision("Attempt " + Number(m_attempt.number));
    if (!m_bCallerHandles) {
        if (auto end = ConnectWithTimeout(!m_attempt.connectedOnce)) return *end;
        m_attempt.connectedOnce = true;
        if (auto end = CancelPoint()) return *end;
    }
    if (!m_display.animationStarted) m_display.animationStarted = StartAnimation() != FALSE;
    if (!m_attempt.listChecked) {
        if (auto end = CheckSignedList()) return *end;
        m_attempt.listChecked = true;
        if (auto end = CancelPoint()) return *end;
    }
    if (auto end = m_attempt.firstLook ? ChooseRestartPoint() : TakeFirstLook()) return *end;
    if (auto end = CancelPoint()) return *end;
    if (FetchesInPieces()) return FetchInPieces();
    // Pieces fetched before, the rest over one connection: on from the bytes done from the start.
    if (m_attempt.piecesFetched) {
        if (auto end = KeepContiguousPrefix()) return *end;
    }
    return MoveData();
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::TakeFirstLook() {
    ShowStatus(kStatusGettingFileInfo);
    if (!m_bIsDownload) {
        if (auto end = AskBeforeReplacingRemoteFile()) return end;
        const DWORD error = LocalFileCall([this] { m_display.totalSize = m_fileLocal.GetLength(); });
        // Without a size it goes on, like a download whose look found nothing.
        m_display.sizeKnown = error == ERROR_SUCCESS;
        m_attempt.firstLook = RemoteLook{};
        return std::nullopt;
    }
    const RemoteLook look = LookAtRemoteFile();
    if (LookLostConnection(look)) return FailureAt(TransferStep::Open, look.error);
    HoldDownloadTo(look);
    return ContinueKeptPartial();
}

void CFTPTransferDlg::HoldDownloadTo(const RemoteLook& look) {
    m_attempt.firstLook = look;
    m_display.sizeKnown = look.found;
    m_display.totalSize = look.listedSize;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::AskBeforeReplacingRemoteFile() {
    if (!m_bAskBeforeReplace) return std::nullopt;
    const RemoteLook look = LookAtRemoteFile();
    // Unanswered, the question waits for the next attempt's look.
    if (LookLostConnection(look)) return FailureAt(TransferStep::Open, look.error);
    if (look.found && ::SendMessageA(m_hWnd, WM_TRANSFER_ASK_REPLACE, 0, 0) == 0) {
        return Finished{FinishKind::DeclinedOrFailed};
    }
    return std::nullopt;
}

void CFTPTransferDlg::DropConnection() {
    tarvel::transfer::CloseHandleIn(m_hRemoteFile);
    // A caller's connection stays theirs (and is never dropped: such a run has no second attempt).
    if (!m_bCallerHandles) tarvel::transfer::CloseHandleIn(m_hConnection);
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::ChooseRestartPoint() {
    if (!m_bIsDownload) {
        // An upload sends its file again from where the caller began it.
        ResetDisplayCounts();
        m_attempt.startOffset = m_attempt.localEnd = m_attempt.callerOffset;
        const DWORD error =
            LocalFileCall([this] { m_fileLocal.Seek(static_cast<LONGLONG>(m_attempt.callerOffset), CFile::begin); });
        if (error != ERROR_SUCCESS) return FailureAt(TransferStep::LocalFile, error);
        return std::nullopt;
    }
    const RemoteLook now = LookAtRemoteFile();
    if (LookLostConnection(now)) return FailureAt(TransferStep::Open, now.error);
    // Bytes of one version of the file must not be followed by another's:
    // resume only what is known to be the same file, in binary.
    if (m_bBinaryMode && !m_attempt.restartRefused && SameRemoteFile(*m_attempt.firstLook, now)) {
        m_attempt.startOffset = m_attempt.localEnd;
        if (m_attempt.localEnd != 0) TraceDecision("Continuing at byte " + Number(m_attempt.localEnd));
        return std::nullopt;
    }
    TraceDecision(m_attempt.restartRefused ? "Starting over: the server refused to restart"
                                           : "Starting over: the remote file is not known to be the same");
    HoldDownloadTo(now);
    return StartOver();
}

void CFTPTransferDlg::ResetDisplayCounts() {
    m_display.bytesSoFar = m_display.bytesAtLastRefresh = 0;
    m_display.lastPercent = 0;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::StartOver() {
    m_recordSaver.Drain();  // none claims bytes about to be cut
    m_attempt.startOffset = m_attempt.localEnd = 0;
    m_attempt.piecesFetched = false;
    m_attempt.rangesDone.clear();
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
    // Cut first: gathered bytes are dropped unwritten, not written where they no longer belong.
    const DWORD error = LocalFileCall([this] {
        m_fileLocal.SetLength(0);
        m_fileLocal.Seek(0, CFile::begin);
    });
    if (error != ERROR_SUCCESS) return FailureAt(TransferStep::LocalFile, error);
    return std::nullopt;
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::MoveData() {
    if (auto end = NegotiateRestart()) return *end;
    if (auto end = OpenRemoteFile()) return *end;
    const tarvel::transfer::ScopedHandleSlot remoteFile(m_hRemoteFile);
    if (auto end = CancelPoint()) return *end;

    ShowStatus(m_bIsDownload ? kStatusDownloading : kStatusUploading);
    if (auto end = m_bIsDownload ? CopyDownload() : CopyUpload()) return *end;
    return FinishAttempt();
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::OpenRemoteFile() {
    const DWORD access = m_bIsDownload ? GENERIC_READ : GENERIC_WRITE;
    const DWORD flags = kFindFlags | (m_bBinaryMode ? FTP_TRANSFER_TYPE_BINARY : FTP_TRANSFER_TYPE_ASCII);
    HINTERNET remote = FtpOpenFileA(m_hConnection, m_strRemotePath, access, flags, reinterpret_cast<DWORD_PTR>(this));
    if (remote == nullptr) return FailureAt(TransferStep::Open, GetLastError());
    m_hRemoteFile = remote;
    if (m_dwStallMs != 0) {
        // A silent data connection is as good as a dropped one after this long.
        DWORD stall = m_dwStallMs;
        InternetSetOptionA(remote, INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
        InternetSetOptionA(remote, INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
    }
    return std::nullopt;
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::FinishAttempt() {
    if (!m_bIsDownload) {
        if (auto end = ConfirmUpload()) return *end;
        CloseLocalFile();
        return Finished{FinishKind::CompletedOrCancelled};
    }
    // Cancelled: EndRun drops what was gathered.
    if (auto end = CancelPoint()) return *end;
    // The signed list's word comes between the end of the data and the rename.
    if (auto end = CheckPackageDigest()) return *end;
    if (const DWORD error = FinishLocalFile(); error != ERROR_SUCCESS) {
        // The data may not have reached the disk: not a complete file.
        return FailureAt(TransferStep::LocalFile, error);
    }
    ForgetKeptRecord();
    RecordAcceptedList();
    return Finished{FinishKind::CompletedOrCancelled};
}

DWORD CFTPTransferDlg::FinishLocalFile() {
    m_recordSaver.Drain();  // the file is closed or renamed below
    // The file holds exactly the bytes counted, or it is not the download.
    ULONGLONG length = 0;
    if (const DWORD error = LocalFileCall([&] { length = m_fileLocal.GetLength(); }); error != ERROR_SUCCESS) {
        return error;
    }
    if (length != m_attempt.localEnd) return ERROR_WRITE_FAULT;
    if (m_replacement.IsPending()) return m_replacement.Commit(m_fileLocal);
    const DWORD error = LocalFileCall([this] { m_fileLocal.Close(); });
    if (error != ERROR_SUCCESS) m_fileLocal.Abort();
    return error;
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::ConfirmUpload() {
    // Closing the remote file waits for the server's verdict on the upload.
    if (tarvel::transfer::CloseHandleIn(m_hRemoteFile) || m_bCancelRequested) return std::nullopt;
    return FailureAt(TransferStep::Send, GetLastError());
}
