// Counts the window updates a user of the transfer dialog sees: the progress
// bar's position, the dialog's caption, and the rate and time-left texts.
// The bar and the caption are counted exactly (valueChanged, and the title
// change event); the two texts are compared at each repaint of their label,
// which is when a change reaches the screen.
#pragma once

#include <QObject>
#include <QString>

class CDialog;
class QLabel;

namespace tarvel::bench {

struct WindowUpdates {
    int barPositions = 0;
    int captions = 0;
    int rateTexts = 0;
    int timeLeftTexts = 0;
};

class WindowUpdateCounter : public QObject {
public:
    // Watches the dialog's windows; call once its controls exist.
    void Watch(const CDialog& dialog, int progressId, int rateId, int timeLeftId);
    const WindowUpdates& counts() const { return m_counts; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SampleLabel(const QLabel* label, QString& lastSeen, int& count);

    QObject* m_dialogWidget = nullptr;
    QLabel* m_rateLabel = nullptr;
    QLabel* m_timeLeftLabel = nullptr;
    QString m_lastRate;
    QString m_lastTimeLeft;
    WindowUpdates m_counts;
};

}  // namespace tarvel::bench
