// Mirrors on a terminal line what CFTPTransferDlg shows of a transfer's
// progress: the bar's percentage, the rate and the time left with the bytes
// copied, in the dialog's own texts. It reads the dialog's controls on the
// user-interface thread (where the modal loop runs) four times a second, and
// once more as the dialog's window goes away.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "cli/terminal_progress_line.h"
#include "platform/ui/afx.h"

namespace tarvel::cli {

class DialogProgressMirror : public QObject {
public:
    // Both must outlive the mirror; reading starts at once and does nothing
    // until the dialog's window exists.
    DialogProgressMirror(const CWnd& dialog, TerminalProgressLine& line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();

    const CWnd& m_dialog;
    TerminalProgressLine& m_line;
    QTimer m_timer;
    QPointer<QWidget> m_window;  // the dialog's window, watched for its hiding
};

}  // namespace tarvel::cli
