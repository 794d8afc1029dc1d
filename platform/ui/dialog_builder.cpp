/*
 * Turns a DialogTemplate into a hidden DialogWidget. The widget's WindowRecord is registered and
 * its handle attached to the CDialog before any control is created, so CreateControl can find its
 * parent. Sizes come from dialog units scaled by the font's base units. The default button and the
 * tab order follow the template's item order. CenterOverOwner positions the window before it is
 * shown.
 */
#include "platform/ui/dialog_builder.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/dialog_widget.h"
#include "platform/ui/window_record.h"
#include "platform/ui/wnd.h"

namespace tarvel::ui {
namespace {
Qt::WindowFlags FlagsFor(DWORD style) {
    // CustomizeWindowHint keeps Qt from adding decorations, so only the hints set below appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (style & WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // For a pop-up window these bits are the minimise and maximise boxes.
    if ((style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) && !(style & DS_MODALFRAME))
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}
}  // namespace

HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, CWnd& dialog, QWidget* owner) {
    auto* widget = new DialogWidget(owner);  // deleted by DestroyWindowTree
    widget->setWindowFlags(FlagsFor(dialogTemplate.style));
    const QFont font = DialogFont(dialogTemplate.fontFace, dialogTemplate.pointSize);
    widget->setFont(font);
    const DialogBaseUnits base = BaseUnitsOf(font);
    widget->setFixedSize(HorizontalPixels(dialogTemplate.cx, base), VerticalPixels(dialogTemplate.cy, base));
    widget->setWindowTitle(QString::fromUtf8(dialogTemplate.caption ? dialogTemplate.caption : ""));

    auto record = std::make_shared<WindowRecord>();
    record->kind = WindowKind::Dialog;
    record->widget = widget;
    record->style = dialogTemplate.style;
    record->exStyle = dialogTemplate.exStyle;
    record->attached = &dialog;
    // Registered before any control, so each child can be listed under this handle.
    const HWND hwnd = RegisterWindow(record);
    widget->setHandle(hwnd);
    dialog.m_hWnd = hwnd;

    QWidget* previousTabStop = nullptr;
    for (const DialogItemTemplate& item : dialogTemplate.items) {
        const HWND child = CreateControl(item, hwnd, widget, base);
        auto childRecord = FindWindowRecord(child);
        // Items without a record or widget get neither default-button nor tab handling.
        if (!childRecord || !childRecord->widget) continue;
        // The low four bits hold the button type, so a style of 0x50010001 is a default push
        // button; only the first one found is kept.
        if (childRecord->kind == WindowKind::PushButton && (item.style & 0xF) == BS_DEFPUSHBUTTON &&
            widget->defaultId() == 0)
            widget->setDefaultId(item.id);
        QWidget* control = childRecord->widget;
        if (control->focusPolicy() & Qt::TabFocus) {
            // Chains the tab stops in template order.
            if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, control);
            previousTabStop = control;
        }
    }
    return hwnd;
}

void CenterOverOwner(QWidget* window, QWidget* owner) {
    QRect area;
    // An invisible owner is treated as none, and the primary screen's free area is used; with no
    // screen the position is left as it is.
    if (owner != nullptr && owner->isVisible()) {
        area = owner->window()->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    QRect frame = window->frameGeometry();
    // Before the native window exists, or when the frame adds nothing, the frame is taken as the
    // widget's own size.
    if (!window->testAttribute(Qt::WA_WState_Created) || frame.size() == window->size()) frame.setSize(window->size());
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}
}  // namespace tarvel::ui
