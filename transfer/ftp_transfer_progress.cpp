// Progress display, on the worker thread: the bar and the caption when the
// whole percentage changes, the rate and time left after more than 1000 ms.
#include "transfer/ftp_transfer_dlg.h"

#include "transfer/progress_math.h"
#include "transfer/progress_text.h"

using namespace tarvel::transfer;

// The three by-reference arguments are the caller's state between calls and must be passed back
// unchanged each time. The percent check and the refresh check run independently, so a call may
// update either, both or neither.
void CFTPTransferDlg::ReportProgress(DWORD dwStartTicks, DWORD& dwLastRefreshTicks, ULONGLONG ullBytesSoFar,
                                     ULONGLONG& ullBytesAtLastRefresh, int& nLastPercent, BOOL bSizeKnown,
                                     ULONGLONG ullTotalSize) {
    // The percentage only ever grows; it is worked out once it can have.
    if (bSizeKnown && ReachesNextPercent(ullBytesSoFar, ullTotalSize, nLastPercent)) {
        const auto percent = PercentOf(ullBytesSoFar, ullTotalSize);
        // An empty result or an unchanged whole percent leaves the bar, the caption and
        // nLastPercent untouched, so no message is sent for nothing.
        if (percent && *percent != nLastPercent) {
            ShowPercent(*percent);
            nLastPercent = *percent;
        }
    }
    const DWORD now = GetTickCount();
    if (!IsRefreshDue(now, dwLastRefreshTicks)) return;
    ShowRate(RateSince(now, dwLastRefreshTicks, ullBytesSoFar, ullBytesAtLastRefresh));
    // The baseline moves only on a refresh, so each rate covers just the interval since the
    // previous refresh, not the whole transfer.
    dwLastRefreshTicks = now;
    ullBytesAtLastRefresh = ullBytesSoFar;
    // With no bytes yet there is nothing measured to project the remaining time from, so the line
    // keeps its old text.
    if (bSizeKnown && ullBytesSoFar != 0) {
        ShowTimeLeft(SecondsLeft(now, dwStartTicks, ullBytesSoFar, ullTotalSize), ullBytesSoFar, ullTotalSize);
    }
}

void CFTPTransferDlg::ShowPercent(int nPercent) {
    ::SendMessageA(m_wndProgress.GetSafeHwnd(), PBM_SETPOS, static_cast<WPARAM>(nPercent), 0);
    ::SetWindowTextA(m_hWnd, PercentCaption(nPercent, m_strRemotePath));
}

void CFTPTransferDlg::ShowRate(double dBytesPerMs) {
    ::SetWindowTextA(m_wndRateText.GetSafeHwnd(), RateText(dBytesPerMs));
}

void CFTPTransferDlg::ShowTimeLeft(DWORD dwSecondsLeft, ULONGLONG ullBytesSoFar, ULONGLONG ullTotalSize) {
    ::SetWindowTextA(m_wndTimeLeftText.GetSafeHwnd(), TimeLeftText(dwSecondsLeft, ullBytesSoFar, ullTotalSize));
}

BOOL CFTPTransferDlg::StartAnimation() {
    // A wParam of -1 replays the clip indefinitely; the lParam plays frame 0 through 0xFFFF, the
    // last frame.
    const LRESULT playing =
        ::SendMessageA(m_wndAnimation.GetSafeHwnd(), ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    // Nonzero from ACM_PLAY means playback started.
    return playing != 0 ? TRUE : FALSE;
}
