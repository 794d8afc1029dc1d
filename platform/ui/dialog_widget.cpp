/*
 * Routes the ways Qt would end or paint a dialog into window messages. sendCommand posts a
 * BN_CLICKED WM_COMMAND for a control id, and Escape, Enter, accept() and reject() all end there.
 * closeEvent turns the close box into WM_CLOSE, and paintEvent paints through WM_PAINT.
 */
#include "platform/ui/dialog_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/ui/window_api.h"
#include "platform/ui/window_procedure.h"

namespace tarvel::ui {

DialogWidget::DialogWidget(QWidget* owner) : QDialog(owner) {}

void DialogWidget::sendCommand(int id) {
    // GetDlgItem gives null when no control has this id, and that null is what the command
    // carries.
    HWND control = ::GetDlgItem(m_hwnd, id);
    SendMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void DialogWidget::reject() { sendCommand(IDCANCEL); }

void DialogWidget::accept() { sendCommand(IDOK); }

void DialogWidget::closeEvent(QCloseEvent* event) {
    // Ignored so Qt does not hide the window itself; the outcome depends on how WM_CLOSE is
    // handled.
    event->ignore();
    if (m_hwnd != nullptr) SendMessageA(m_hwnd, WM_CLOSE, 0, 0);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is disregarded, so Enter on the keypad counts as a plain key.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        event->accept();
        sendCommand(IDCANCEL);
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        // A push button with the focus is the default one; else the dialog's.
        int id = m_defaultId != 0 ? m_defaultId : IDOK;
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            if (HWND button = HandleOfWidget(focused)) id = GetDlgCtrlID(button);
        }
        HWND control = ::GetDlgItem(m_hwnd, id);
        // A disabled target swallows the key without sending a command.
        if (control != nullptr && !IsWindowEnabled(control)) return;
        sendCommand(id);
        return;
    }
    QWidget::keyPressEvent(event);
}

void DialogWidget::paintEvent(QPaintEvent* event) {
    std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hwnd);
    if (!record) {
        QDialog::paintEvent(event);
        return;
    }
    // Default painting happens only if handling WM_PAINT sets the flag again.
    record->paintDefaultRequested = false;
    SendMessageA(m_hwnd, WM_PAINT, 0, 0);
    if (record->paintDefaultRequested) QDialog::paintEvent(event);
}

void DialogWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) update();
    QDialog::changeEvent(event);
}
}  // namespace tarvel::ui
