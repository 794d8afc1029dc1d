// The Qt window of a dialog. Qt never closes it behind the layer's back: the
// close box becomes WM_CLOSE, Escape and reject() become the Cancel command,
// Enter the default button's command; painting goes through WM_PAINT.
#pragma once

#include <QDialog>

#include "platform/kernel/win_types.h"

namespace tarvel::ui {
class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget* owner);
    void setHandle(HWND hwnd) { m_hwnd = hwnd; }
    HWND handle() const { return m_hwnd; }
    // The dialog's default button (DM_SETDEFID), 0 for none.
    void setDefaultId(int id) { m_defaultId = id; }
    int defaultId() const { return m_defaultId; }

    void reject() override;
    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sendCommand(int id);
    HWND m_hwnd = nullptr;
    int m_defaultId = 0;
};
}  // namespace tarvel::ui
