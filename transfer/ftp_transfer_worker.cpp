// The worker thread: one transfer from the filled request to the completion
// notice. The steps report how the run ends and EndRun alone ends it, so every
// run puts our status callback back, drops an unfinished download and posts
// WM_TRANSFER_FINISHED exactly once as its last act on the dialog.
#include "transfer/ftp_transfer_dlg.h"

#include <string>
#include <variant>

#include "inet/error_detail.h"
#include "transfer/ftp_last_response.h"
#include "transfer/transfer_ids.h"

using tarvel::transfer::AttemptFailure;
using tarvel::transfer::TransferStep;

namespace {
// The application's name as the application object holds it.
std::string AgentName() {
    const CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pszAppName != nullptr) return app->m_pszAppName;
    return tarvel::ui::ApplicationName();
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
    m_attempt = tarvel::transfer::AttemptState{};
    m_display = tarvel::transfer::DisplayCounts{};
    m_attempt.callerOffset = m_attempt.startOffset = m_attempt.localEnd = m_dwResumeOffset;
    EndRun(TransferSteps());
}

CFTPTransferDlg::RunEnd CFTPTransferDlg::TransferSteps() {
    if (auto end = OpenSession()) return *end;
    // A caller's connection is made already: the attempts use it as it is.
    m_attempt.connectedOnce = m_bCallerHandles != FALSE;
    return AttemptsUntilDone();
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
    if (auto end = CancelPoint()) return end;

    const INTERNET_STATUS_CALLBACK previous = InternetSetStatusCallback(m_hSession, &ForwardInternetStatus);
    if (previous == INTERNET_INVALID_STATUS_CALLBACK) return FailureAt(TransferStep::Session, GetLastError());
    m_callbackToPutBack = previous;
    return CancelPoint();
}

CFTPTransferDlg::MaybeEnd CFTPTransferDlg::CancelPoint() const {
    if (m_bCancelRequested) return Finished{FinishKind::CompletedOrCancelled};
    return std::nullopt;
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
    // download's new file does not outlive it, and a resumed one is cut back;
    // only one that failed on its way (not cancelled, not refused) is kept,
    // with its record, for the next run.
    if (m_bIsDownload) {
        if (KeepsAdoptedUnlooked(end)) {
            m_replacement.Keep(m_fileLocal);
            m_strFailureNote.LoadString(tarvel::transfer::kNoteKeptForNextRun);
        } else if (KeepsPartialAfter(end) && KeepPartialDownload()) {
            m_strFailureNote.LoadString(tarvel::transfer::kNoteKeptForNextRun);
        } else {
            if (m_replacement.IsPending() || m_fileLocal.IsOpen()) DropPartialDownload();
            ForgetKeptRecord();
        }
    }
    // The outcome is written before the dialog hears of the end, and read
    // only after.
    m_ullBytesMoved = m_display.bytesSoFar;
    if (const auto* failed = std::get_if<Failed>(&end)) {
        AttemptFailure failure = failed->failure;
        if (failure.error == 0) failure.error = GetLastError();
        m_outcome = tarvel::transfer::OutcomeOf(failure);
        FailWithReply(tarvel::transfer::MessageFor(failure.step), failure.error, failure.reply, failed->reason);
    } else if (const auto* failedWithText = std::get_if<FailedWithText>(&end)) {
        m_outcome = failedWithText->outcome;
        FailTransfer(failedWithText->strText);
    } else {
        const FinishKind kind = std::get<Finished>(end).kind;
        // The dialog tells Completed from Cancelled by its own Cancel.
        m_outcome = kind == FinishKind::CompletedOrCancelled ? tarvel::transfer::RunOutcome::Completed
                                                             : tarvel::transfer::RunOutcome::Declined;
        PostFinished(kind);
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
