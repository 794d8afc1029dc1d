/*
 * Counts updates by three routes: the progress bar's valueChanged signal, title-change events on
 * the dialog's window, and repaints of the rate and time-left labels, where each label's current
 * text is compared with the last one seen. The filter only observes and returns false, so every
 * event still reaches its widget.
 */
#include "bench/transfer/window_update_counter.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>

#include "platform/ui/afx.h"

namespace tarvel::bench {

namespace {
QWidget* ItemWidget(const CDialog& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr ? item->widget() : nullptr;
}
}  // namespace

void WindowUpdateCounter::Watch(const CDialog& dialog, int progressId, int rateId, int timeLeftId) {
    m_dialogWidget = dialog.widget();
    if (m_dialogWidget != nullptr) m_dialogWidget->installEventFilter(this);
    // qobject_cast gives null when the item is missing or is not a QProgressBar, and the bar then
    // goes uncounted.
    if (auto* bar = qobject_cast<QProgressBar*>(ItemWidget(dialog, progressId))) {
        QObject::connect(bar, &QProgressBar::valueChanged, this, [this] { ++m_counts.barPositions; });
    }
    m_rateLabel = qobject_cast<QLabel*>(ItemWidget(dialog, rateId));
    m_timeLeftLabel = qobject_cast<QLabel*>(ItemWidget(dialog, timeLeftId));
    for (QLabel* label : {m_rateLabel, m_timeLeftLabel}) {
        if (label != nullptr) label->installEventFilter(this);
    }
    // The texts shown at Watch time are recorded, so they are not counted as updates.
    if (m_rateLabel != nullptr) m_lastRate = m_rateLabel->text();
    if (m_timeLeftLabel != nullptr) m_lastTimeLeft = m_timeLeftLabel->text();
}

bool WindowUpdateCounter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialogWidget && event->type() == QEvent::WindowTitleChange) ++m_counts.captions;
    if (event->type() == QEvent::Paint) {
        if (watched == m_rateLabel) SampleLabel(m_rateLabel, m_lastRate, m_counts.rateTexts);
        if (watched == m_timeLeftLabel) SampleLabel(m_timeLeftLabel, m_lastTimeLeft, m_counts.timeLeftTexts);
    }
    return false;
}

// A repaint with unchanged text counts nothing: texts painted as A, A, B count one.
void WindowUpdateCounter::SampleLabel(const QLabel* label, QString& lastSeen, int& count) {
    if (label->text() == lastSeen) return;
    lastSeen = label->text();
    ++count;
}

}  // namespace tarvel::bench
