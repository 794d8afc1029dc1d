#include "cli/dialog_progress_mirror.h"

#include <QEvent>
#include <optional>
#include <string>

namespace tarvel::cli {

namespace {
// The transfer dialog's controls (its template's item ids).
constexpr int kProgressBarId = 1063;
constexpr int kTimeLeftTextId = 1064;
constexpr int kRateTextId = 1065;
constexpr int kRefreshIntervalMs = 250;

std::string ControlText(HWND dialog, int id) {
    CString text;
    if (CWnd* control = CWnd::FromHandle(::GetDlgItem(dialog, id))) control->GetWindowText(text);
    return text.GetString();
}

// The bar's position as a percentage of its range; no value while it stands
// at its start (the transfer has not begun, or its size is unknown).
std::optional<int> BarPercent(HWND dialog) {
    const HWND bar = ::GetDlgItem(dialog, kProgressBarId);
    PBRANGE range{};
    ::SendMessageA(bar, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    const auto position = static_cast<int>(::SendMessageA(bar, PBM_GETPOS, 0, 0));
    if (range.iHigh <= range.iLow || position <= range.iLow) return std::nullopt;
    return (position - range.iLow) * 100 / (range.iHigh - range.iLow);
}

// "NN%  <rate>  <time left (copied)>", each part only when the dialog shows
// it. The dialog renews the rate and time left once a second, the bar at each
// whole percent: at 100% the time left is dropped, as its count of bytes
// copied would still be the one from up to a second before.
std::string ProgressText(HWND dialog) {
    std::string timeLeft = ControlText(dialog, kTimeLeftTextId);
    std::optional<int> percent = BarPercent(dialog);
    if (!percent && !timeLeft.empty()) percent = 0;
    if (percent >= 100) timeLeft.clear();
    std::string text;
    auto append = [&text](const std::string& part) {
        if (part.empty()) return;
        if (!text.empty()) text += "  ";
        text += part;
    };
    if (percent) append((*percent < 10 ? "  " : *percent < 100 ? " " : "") + std::to_string(*percent) + "%");
    append(ControlText(dialog, kRateTextId));
    append(timeLeft);
    return text;
}
}  // namespace

DialogProgressMirror::DialogProgressMirror(const CWnd& dialog, TerminalProgressLine& line)
    : m_dialog(dialog), m_line(line) {
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    m_timer.start(kRefreshIntervalMs);
}

bool DialogProgressMirror::eventFilter(QObject* watched, QEvent* event) {
    // The last texts, read while the controls still exist.
    if (watched == m_window && event->type() == QEvent::Hide) Refresh();
    return false;
}

void DialogProgressMirror::Refresh() {
    const HWND dialog = m_dialog.GetSafeHwnd();
    if (dialog == nullptr || !::IsWindow(dialog)) return;
    if (m_window.isNull() && m_dialog.widget() != nullptr) {
        m_window = m_dialog.widget();
        m_window->installEventFilter(this);
    }
    const std::string text = ProgressText(dialog);
    if (!text.empty()) m_line.Show(text);
}

}  // namespace tarvel::cli
