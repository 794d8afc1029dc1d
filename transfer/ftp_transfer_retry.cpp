// The wait between attempts: a countdown on the time-left line that Cancel
// ends at once. The progress bar and the caption keep their place.
#include "transfer/ftp_transfer_dlg.h"

#include <chrono>

#include "platform/kernel/string_table.h"
#include "transfer/progress_text.h"
#include "transfer/transfer_ids.h"

namespace {
constexpr DWORD kMsPerSecond = 1000;
}  // namespace

BOOL CFTPTransferDlg::WaitToRetry(DWORD dwWaitMs, const tarvel::transfer::RetryCounter& counter) {
    CString strAttempt;
    CString strAttempts;
    strAttempt.Format("%lu", static_cast<unsigned long>(counter.AttemptNumber()));
    strAttempts.Format("%lu", static_cast<unsigned long>(counter.AttemptsAllowed()));
    const HWND timeLeft = m_wndTimeLeftText.GetSafeHwnd();
    const DWORD dwStart = GetTickCount();
    for (;;) {
        const DWORD dwWaited = GetTickCount() - dwStart;
        if (m_bCancelRequested) return FALSE;
        if (dwWaited >= dwWaitMs) break;
        const DWORD dwLeft = dwWaitMs - dwWaited;
        const CString strSeconds = tarvel::transfer::TimeText((dwLeft + kMsPerSecond - 1) / kMsPerSecond);
        const char* const args[] = {strSeconds, strAttempt, strAttempts};
        CString strText;
        AfxFormatStrings(strText, tarvel::FindString(tarvel::transfer::kRetryCountdownText), args, 3);
        // Sent without the lock: the user-interface thread takes it on Cancel.
        ::SetWindowTextA(timeLeft, strText);
        // To the next whole second of the countdown, or Cancel.
        const DWORD dwSlice = dwLeft % kMsPerSecond == 0 ? kMsPerSecond : dwLeft % kMsPerSecond;
        std::unique_lock lock(m_wakeMutex);
        m_wakeWorker.wait_for(lock, std::chrono::milliseconds(dwSlice), [this] { return m_bCancelRequested.load(); });
    }
    ::SetWindowTextA(timeLeft, "");
    return m_bCancelRequested ? FALSE : TRUE;
}
