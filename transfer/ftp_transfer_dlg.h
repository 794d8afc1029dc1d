// CFTPTransferDlg: a modal dialog that moves one file between the local disk
// and an FTP server on a worker thread, showing an animation, a progress bar,
// the time left, the rate and a Cancel button.
//
// A caller constructs it, sets the request members (the first block below)
// and calls DoModal, which returns IDOK only when the whole file has been
// transferred; every failure has been shown by then.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "inet/inet.h"
#include "platform/ui/afx.h"
#include "transfer/attempt_failure.h"
#include "transfer/ftp_transfer_messages.h"
#include "transfer/kept_record_saver.h"
#include "transfer/package_check.h"
#include "transfer/partial_download_record.h"
#include "transfer/replacement_file.h"
#include "transfer/retry_policy.h"
#include "transfer/run_outcome.h"
#include "transfer/segmented_download.h"
#include "transfer/transfer_ids.h"
#include "transfer/transfer_run.h"

class CFTPTransferDlg : public CDialog {
public:
    enum { IDD = tarvel::transfer::kTransferDialogTemplate };

    explicit CFTPTransferDlg(CWnd* pParent = nullptr);
    ~CFTPTransferDlg() override;

    // The request.
    BOOL m_bIsDownload;  // TRUE: remote to local; FALSE: local to remote
    CString m_strHost;
    CString m_strRemotePath;
    CString m_strLocalPath;
    CString m_strAccount;  // empty: anonymous, no user or password sent
    CString m_strPassword;
    INTERNET_PORT m_nServerPort;
    BOOL m_bBinaryMode;  // FALSE: ASCII
    BOOL m_bAskBeforeReplace;
    BOOL m_bPassiveMode;
    BOOL m_bPreconfigAccess;  // takes precedence over m_bNamedProxy
    BOOL m_bNamedProxy;
    CString m_strProxyName;
    double m_dRateCap;       // bytes per millisecond; 0.0 or less: no cap
    DWORD m_dwResumeOffset;  // 0: from the start, no REST command
    DWORD m_dwConnectWaitMs;
    BOOL m_bSecure;  // TRUE: FTP over TLS (AUTH TLS), never falling back to plain text
    // TRUE: implicit FTP over TLS, the handshake before the greeting (no
    // AUTH TLS; servers usually listen on port 990, m_nServerPort still
    // says which); protected as m_bSecure is, whatever m_bSecure says.
    BOOL m_bImplicitTls;
    // How many more attempts may follow one that failed on a dropped
    // connection without getting further; 0: one attempt. Each resumes where
    // the local file ends, unless the remote file changed. Not with
    // m_bCallerHandles: the connection is the caller's to remake.
    DWORD m_dwRetries;
    // No byte for this long counts as a dropped connection; 0: only the
    // session's receive time-out ends a silent transfer.
    DWORD m_dwStallMs;
    tarvel::transfer::RetryPolicy m_retryPolicy;  // the waits between attempts
    // How many connections a download may fetch its byte ranges over at
    // once; 1 (and 0): one connection, as always. More are used only where
    // they pay: a binary download of a known size from a server that
    // restarts at an offset, at least two ranges long, on our own session.
    // A server that refuses some of them leaves the run on those it allows.
    DWORD m_dwConnections;
    // A download that ends short of success for any reason but Cancel or a
    // refused package leaves its partial file and a record of it beside the
    // target. TRUE: such a partial download of the same remote file (same
    // server, account, path, size and time) is continued instead of started
    // over. Output, once DoModal has returned: whether it was.
    BOOL m_bContinueDownload;
    BOOL m_bContinued;
    // A download is checked against the publisher's signed list when this
    // names a minisign public key file or a folder of them: SHA256SUMS and
    // SHA256SUMS.minisig beside the remote file, verified before the package
    // is fetched, and the package's SHA-256 before it takes the target's
    // name. Empty: no check.
    CString m_strTrustedKeys;
    // Where the highest list seq accepted per key is kept; empty: the user's
    // $XDG_STATE_HOME/tarvel-download (~/.local/state/tarvel-download).
    CString m_strVerifyStateFolder;

    // Once DoModal has returned IDOK: what the user should still be told of
    // a download that went through, empty when nothing is. Its signed list
    // could not be recorded (kWarningListNotRecorded), so an older list would
    // not be refused later. The caller shows it; the dialog's own boxes are
    // for failures.
    CString m_strWarning;
    // Once DoModal has returned: how the run ended, by class (Completed with
    // IDOK), for a caller that acts on the kind of a failure, not its text.
    tarvel::transfer::RunOutcome m_outcome;
    // Once DoModal has returned: the bytes of the file this run moved (a
    // continued or resumed download's earlier bytes not among them; after a
    // start from byte 0, only those since).
    ULONGLONG m_ullBytesMoved;

protected:
    // The controls.
    CStatic m_wndStatusLine;      // kControlStatusLine, hidden
    CStatic m_wndRateText;        // kControlRate
    CStatic m_wndTimeLeftText;    // kControlTimeLeft
    CProgressCtrl m_wndProgress;  // kControlProgress
    CStatic m_wndHeading;         // kControlHeading
    CAnimateCtrl m_wndAnimation;  // kControlAnimation

    // The run-time state shared by the user-interface thread, the worker and
    // the connect thread.
    CString m_strFailure;  // written by the worker before it posts WM_TRANSFER_FINISHED

public:
    std::atomic<HINTERNET> m_hSession;     // the caller's when m_bCallerHandles
    std::atomic<HINTERNET> m_hConnection;  // the caller's when m_bCallerHandles

protected:
    std::atomic<HINTERNET> m_hRemoteFile;  // the worker's; Cancel may close it to wake a blocked call
    std::atomic<BOOL> m_bCancelRequested;
    std::atomic<BOOL> m_bWorkerDone;
    CFile m_fileLocal;
    std::unique_ptr<CWinThread> m_pWorker;

public:
    BOOL m_bCallerHandles;  // request: m_hSession and m_hConnection are open and the caller's

protected:
    DWORD m_dwConnectError;      // written by the connect thread
    CString m_strConnectReply;   // the connect thread's last reply when m_dwConnectError is 12003
    CString m_strConnectReason;  // the library's reason for m_dwConnectError, taken on the connect thread

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    // Lifecycle, on the user-interface thread.
    LRESULT OnTransferFinished(WPARAM wParam, LPARAM lParam);
    LRESULT OnTransferAskReplace(WPARAM wParam, LPARAM lParam);
    void OnClose();
    void OnDestroy();

    // The worker.
    static UINT RunTransferThread(LPVOID pParam);
    void PerformTransfer();
    static UINT RunConnectThread(LPVOID pParam);
    BOOL SendRestCommand(CString& strError);

    // Progress, on the worker thread.
    // Byte counts and the total are 64-bit: files beyond 4 GiB.
    void ReportProgress(DWORD dwStartTicks, DWORD& dwLastRefreshTicks, ULONGLONG ullBytesSoFar,
                        ULONGLONG& ullBytesAtLastRefresh, int& nLastPercent, BOOL bSizeKnown, ULONGLONG ullTotalSize);
    void ShowPercent(int nPercent);
    void ShowRate(double dBytesPerMs);
    void ShowTimeLeft(DWORD dwSecondsLeft, ULONGLONG ullBytesSoFar, ULONGLONG ullTotalSize);
    BOOL StartAnimation();

    // Status and failure.
    void ShowStatus(UINT nID);
    void ShowStatus(UINT nID, LPCSTR pszArgument);
    static void ForwardInternetStatus(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                                      LPVOID lpvStatusInformation, DWORD dwStatusInformationLength);
    void OnInternetStatus(HINTERNET hInternet, DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                          DWORD dwStatusInformationLength);
    void FailTransfer(const CString& strText);

    DECLARE_MESSAGE_MAP()

private:
    void RequestCancel();
    void WakeBlockedCall();

    // How a run ends, as the step that ends it reports it. EndRun carries it
    // out; the error code and the reply are taken where the step failed.
    // What WM_TRANSFER_FINISHED tells the dialog in its wParam. Cancel pressed
    // ends the dialog with IDCANCEL whichever it is.
    enum class FinishKind : WPARAM {
        CompletedOrCancelled = 0,  // the whole file moved (IDOK), or the run stopped at Cancel
        DeclinedOrFailed = 1,      // the replace question answered No, or a failure: m_strFailure, if any, is shown
    };
    struct Finished {  // WM_TRANSFER_FINISHED alone, with no failure text of its own
        FinishKind kind;
    };
    struct Failed {  // a step failed with an error code: message and retry follow from it
        tarvel::transfer::AttemptFailure failure;
        // The Internet library's words on the code (a TLS handshake's, in
        // OpenSSL's), taken right after the call that failed; empty: none.
        CString reason;
    };
    struct FailedWithText {  // a failure whose text is made; never tried again
        CString strText;
        tarvel::transfer::RunOutcome outcome;
    };
    using RunEnd = std::variant<Finished, Failed, FailedWithText>;
    using MaybeEnd = std::optional<RunEnd>;  // the end, or nothing when the run goes on

    // The run: the session, then the attempts.
    RunEnd TransferSteps();
    // Cancel's end of the run at a checkpoint between steps, or nothing.
    MaybeEnd CancelPoint() const;
    // The one way a run ends: our status callback off the session, then the
    // failure stored (the partial download dropped) and the dialog told.
    void EndRun(const RunEnd& end);
    // A step's failure with `error`, and the server's reply when that tells why.
    static Failed FailureAt(tarvel::transfer::TransferStep step, DWORD error);

    // The session (ftp_transfer_worker.cpp) and the connect step (ftp_transfer_connect.cpp).
    MaybeEnd OpenSession();
    MaybeEnd ConnectWithTimeout(bool bFirstConnect);
    // The attempts (ftp_transfer_attempt.cpp).
    MaybeEnd AskBeforeReplacingRemoteFile();
    tarvel::transfer::RemoteLook LookAtRemoteFile();
    // What the download is held to from now on: its length, the display's total.
    void HoldDownloadTo(const tarvel::transfer::RemoteLook& look);
    // Attempts until one succeeds, fails for good, or the retries run out.
    RunEnd AttemptsUntilDone();
    // One attempt: connect, the signed list, a look at the remote file, then the data.
    RunEnd Attempt();
    // The first look at the remote file (a download's size and time, an
    // upload's question before replacing); later attempts ChooseRestartPoint.
    MaybeEnd TakeFirstLook();
    // The restart marker, the open, the copy and the finish.
    RunEnd MoveData();
    // The pieces of a download over several connections (ftp_transfer_pieces.cpp).
    bool FetchesInPieces() const;
    DWORD Connections() const;  // m_dwConnections within 1 to kMostConnections
    RunEnd FetchInPieces();
    tarvel::transfer::SegmentedRequest PiecesRequest() const;
    std::vector<tarvel::transfer::ByteRange> RangesDone() const;
    // Back to one connection: the file cut where its bytes done from the start end.
    MaybeEnd KeepContiguousPrefix();
    RunEnd FinishPieces();
    // The hash taken anew over the file's first `end` bytes, in order.
    MaybeEnd HashFileUpTo(ULONGLONG end);
    // A partial download kept for a later run (ftp_transfer_keep.cpp).
    CString KeptRecordPath() const;
    bool RecordNamesThisDownload(const tarvel::transfer::PartialDownloadRecord& record) const;
    // Takes over the partial file a record beside the target names, kept
    // for continuing when the record is of this download and may be
    // trusted, emptied otherwise. FALSE: there is none to take over.
    bool AdoptKeptPartial();
    // At the first look: go on from the kept bytes, or start over.
    MaybeEnd ContinueKeptPartial();
    bool CanKeepPartial() const;
    void SaveKeptRecord(const std::vector<tarvel::transfer::ByteRange>& done, bool now);
    // The record once a second at most: is it time for the next?
    bool RecordDue() const;
    void SaveProgressNow();
    bool KeepsPartialAfter(const RunEnd& end) const;
    bool KeepsAdoptedUnlooked(const RunEnd& end) const;
    bool KeepPartialDownload();
    void ForgetKeptRecord();
    void DropConnection();
    // Resume where the local file ends, or start over when the remote file
    // changed, is not known, or cannot be resumed (ASCII).
    MaybeEnd ChooseRestartPoint();
    // The download from byte 0 again (a resumed one into a new file).
    MaybeEnd StartOver();
    void ResetDisplayCounts();
    // The restart marker of an attempt: the caller's resume negotiation on
    // the first, our own (falling back to starting over) on later ones.
    MaybeEnd NegotiateRestart();
    MaybeEnd OpenRemoteFile();
    // Waits `dwWaitMs` before the next attempt, counting down on the
    // time-left line; FALSE when Cancel ended the wait.
    BOOL WaitToRetry(DWORD dwWaitMs, const tarvel::transfer::RetryCounter& counter);
    // The attempt's end of the copy: download's file finished, upload confirmed.
    RunEnd FinishAttempt();

    // The signed-list check (ftp_transfer_verify.cpp).
    MaybeEnd CheckSignedList();
    // The list and its signature from `folder`, into `list` and `signature`.
    MaybeEnd FetchSignedList(const std::string& folder, std::string& list, std::string& signature);
    MaybeEnd FetchSmallRemoteFile(const std::string& path, std::size_t limit, std::string& content, bool& missing);
    MaybeEnd HashLocalPrefix();
    void HashWritten(const BYTE* data, DWORD count);
    void RestartHash();
    MaybeEnd CheckPackageDigest();
    void RecordAcceptedList();
    RunEnd CheckRefused(UINT nReason, const char* pszDetail = nullptr) const;
    static CString DefaultVerifyStateFolder();

    // The flags of InternetConnectA: passive mode, FTP over TLS (explicit or
    // implicit); the extra connections of a download log in with them too.
    DWORD ConnectFlags() const;
    // The copy loops (ftp_transfer_copy.cpp).
    MaybeEnd CopyDownload();
    // The failure of a local file that would not end where the remote one does.
    RunEnd FailedOnLength(ULONGLONG ullLocalEnd, ULONGLONG ullExpectedEnd) const;
    MaybeEnd CopyUpload();
    MaybeEnd ConfirmUpload();
    void StartCopyClock();
    void Report();
    // Puts back the callback that ours replaced on the session, if ours is there.
    void PutBackCallback();
    void Throttle(DWORD dwStartTicks, ULONGLONG ullCountedBytes);
    void PostFinished(FinishKind kind);
    // The message with the code, the server's reply (12003) or the library's reason.
    void FailWithReply(UINT nMessageID, DWORD dwError, const CString& strReply, const CString& strReason);
    // A server reply fit to show: the password masked, should the server echo
    // it, and no longer than a message box can take.
    CString ShownReply(const CString& strReply) const;
    // A download that did not complete: cut back to the resume offset, or
    // removed when it started from 0.
    void DropPartialDownload();
    void CloseLocalFile();
    // Opens where a download writes: a new file beside the target from byte
    // 0, the target itself when resuming. FALSE after the failure has been shown.
    BOOL OpenDownloadFile(BOOL bExists, const CFileStatus& status);
    // Positions the local file where the transfer begins; FALSE after the
    // failure has been shown.
    BOOL PrepareLocalFile();
    // The end of a download's data: the file closed and, when it went to a
    // new file, that file given the target's name. The error code, or
    // ERROR_SUCCESS.
    DWORD FinishLocalFile();

    // RunConnectThread's work, which its handler guards.
    UINT ConnectOnThisThread();
    // The last-resort end of a run that an exception cut short: the same
    // promises as every other way out (callback put back, partial download
    // dropped, one WM_TRANSFER_FINISHED), each kept on its own.
    void EndRunAfterException() noexcept;

    // Worker-only state for the end of a run.
    std::optional<INTERNET_STATUS_CALLBACK> m_callbackToPutBack;  // set while ours is on the session
    bool m_bFinishPosted = false;
    // A download from byte 0 writes here until it is whole.
    tarvel::transfer::ReplacementFile m_replacement;
    // The run's state, worker-only.
    tarvel::transfer::AttemptState m_attempt;
    tarvel::transfer::DisplayCounts m_display;
    std::unique_ptr<tarvel::transfer::PackageCheck> m_check;  // while a download is checked
    // The record of a kept partial download this run took over, until the
    // first look decides; whether this run took one over, and wrote one.
    std::optional<tarvel::transfer::PartialDownloadRecord> m_keptRecord;
    bool m_bAdoptedKept = false;
    bool m_bRecordWritten = false;  // a record of this run's may be there
    bool m_bRecordTried = false;
    DWORD m_dwRecordTicks = 0;  // when the record was last written, or tried
    // Writes the record off this thread; drained before the file is closed,
    // cut or renamed.
    tarvel::transfer::KeptRecordSaver m_recordSaver;
    // Added to the failure shown, when there is one.
    CString m_strFailureNote;
    // Why the last SendRestCommand failed, by class.
    tarvel::transfer::RunOutcome m_restOutcome = tarvel::transfer::RunOutcome::Failed;
    // Wakes the worker from a wait between attempts when Cancel is pressed.
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeWorker;
};

namespace tarvel::transfer {
// Tests only: while set, the connect thread calls it before it connects, so
// that a test can make that thread fail in ways no server can. nullptr: none.
using ConnectThreadHook = void (*)();
void SetConnectThreadHookForTesting(ConnectThreadHook hook);
}  // namespace tarvel::transfer
