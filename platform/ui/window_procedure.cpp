/*
 * Carries calls and messages to a window's own thread and to the object attached to it. Each
 * window kind gets its default handling of text, icons, painting and background erasing.
 * CallOnWindowThread and DispatchMessageNow look the record up again by handle, so a window
 * destroyed in the meantime makes the call return 0. Text lives in the Qt widget that matches the
 * record's kind, or in a widget property for kinds without text. DestroyWindowTree sends
 * WM_DESTROY first, then detaches the objects, hands the handles to the queue and deletes the
 * widget.
 */
#include "platform/ui/window_procedure.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <cstring>

#include "platform/ui/animation_control.h"
#include "platform/ui/device_context.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/wnd.h"

namespace tarvel::ui {
namespace {
// This Qt property holds the text of windows whose widget shows no text of its own.
const char* const kTextProperty = "tarvel_text";

// Copies UTF-8 text into a caller's buffer of `size` bytes, never splitting a
// character; returns the bytes copied without the terminator.
int CopyText(const QByteArray& utf8, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // One byte of the buffer is kept for the terminator.
    int length = static_cast<int>(std::min<qsizetype>(utf8.size(), size - 1));
    while (length > 0 && length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
    std::memcpy(buffer, utf8.constData(), static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}

// Merges the pixmaps of the big icon and then the small one into one QIcon, so Qt can pick
// whichever size it needs.
void UpdateWindowIcon(WindowRecord& record) {
    if (!record.widget) return;
    QIcon combined;
    for (HICON handle : {record.bigIcon, record.smallIcon}) {
        const QIcon icon = IconOf(handle);
        for (const QSize& size : icon.availableSizes()) combined.addPixmap(icon.pixmap(size));
    }
    record.widget->setWindowIcon(combined);
}
}  // namespace

// The record is released before waiting, so the waiting caller does not keep the window alive. The
// queued call looks the window up again and gives 0 if it is gone by then.
LRESULT CallOnWindowThread(HWND hwnd, std::function<LRESULT(WindowRecord&)> call) {
    std::shared_ptr<WindowRecord> record = FindWindowRecord(hwnd);
    if (!record) return 0;
    // On the window's own thread the call runs directly, so a handler that sends to its own window
    // does not wait on its own queue.
    if (record->thread == std::this_thread::get_id()) return call(*record);
    std::shared_ptr<MessageQueue> queue = record->queue;
    record.reset();
    return queue->Send(hwnd, [hwnd, call = std::move(call)]() -> LRESULT {
        std::shared_ptr<WindowRecord> target = FindWindowRecord(hwnd);
        return target ? call(*target) : 0;
    });
}

LRESULT DispatchMessageNow(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam) {
    // Keeps the record (and its permanent wrapper) alive while handlers run.
    std::shared_ptr<WindowRecord> keep = FindWindowRecord(record.hwnd);
    // The caller's reference can outlive the record's place in the table; a record that is no
    // longer in the table gets nothing.
    if (!keep) return 0;
    // The first message to a window with no attached object creates its permanent wrapper.
    return DeliverToWindowProc(*HandlerOf(*keep), message, wParam, lParam);
}

QString WindowTextOf(const WindowRecord& record) {
    QWidget* widget = record.widget;
    if (widget == nullptr) return {};
    switch (record.kind) {
    case WindowKind::Dialog: return widget->windowTitle();
    case WindowKind::Static: return static_cast<QLabel*>(widget)->text();
    case WindowKind::PushButton:
    case WindowKind::CheckBox: return static_cast<QAbstractButton*>(widget)->text();
    case WindowKind::GroupBox: return static_cast<QGroupBox*>(widget)->title();
    case WindowKind::ComboBox: return static_cast<QComboBox*>(widget)->currentText();
    // Picture, progress and animation windows keep their text only in the property.
    default: return widget->property(kTextProperty).toString();
    }
}

void SetWindowTextOf(WindowRecord& record, const QString& text) {
    QWidget* widget = record.widget;
    if (widget == nullptr) return;
    switch (record.kind) {
    case WindowKind::Dialog: widget->setWindowTitle(text); break;
    case WindowKind::Static: static_cast<QLabel*>(widget)->setText(text); break;
    case WindowKind::PushButton:
    case WindowKind::CheckBox: static_cast<QAbstractButton*>(widget)->setText(text); break;
    case WindowKind::GroupBox: static_cast<QGroupBox*>(widget)->setTitle(text); break;
    default: widget->setProperty(kTextProperty, text); break;
    }
}

// Control-specific handling comes first. Only messages the control leaves alone reach the generic
// cases below, and the rest give 0.
LRESULT DefaultProcedure(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    const LRESULT controlResult = ControlProcedure(record, message, wParam, lParam, handled);
    if (handled) return controlResult;
    switch (message) {
    case WM_SETTEXT:
        // A null text pointer sets an empty text.
        SetWindowTextOf(record, QString::fromUtf8(lParam ? reinterpret_cast<const char*>(lParam) : ""));
        return TRUE;
    case WM_GETTEXT:
        // wParam is the buffer size in bytes. The result is the number of bytes copied, without
        // the terminator.
        return CopyText(WindowTextOf(record).toUtf8(), reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
    // The length is counted in UTF-8 bytes, which is the byte count WM_GETTEXT can copy.
    case WM_GETTEXTLENGTH: return WindowTextOf(record).toUtf8().size();
    case WM_SETICON: {
        // Any wParam other than ICON_BIG selects the small icon slot.
        HICON& slot = wParam == ICON_BIG ? record.bigIcon : record.smallIcon;
        HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        UpdateWindowIcon(record);
        // Returns the handle the slot held before, which is nullptr if it held none.
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? record.bigIcon : record.smallIcon);
    // Nothing is painted here; the flag only records that the message fell through to default
    // processing.
    case WM_PAINT: record.paintDefaultRequested = true; return 0;
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
        // wParam carries the device context. Without a painter or a widget the result is 0,
        // meaning nothing was erased.
        QPainter* painter = PainterOf(reinterpret_cast<HDC>(wParam));
        if (painter == nullptr || !record.widget) return 0;
        painter->fillRect(record.widget->rect(), record.widget->palette().window());
        return 1;
    }
    default: return 0;
    }
}

void DestroyWindowTree(HWND hwnd, bool notify) {
    std::shared_ptr<WindowRecord> record = FindWindowRecord(hwnd);
    if (!record) return;
    if (notify) {
        // WM_DESTROY goes to the window first, then to each of its direct children in template
        // order.
        DispatchMessageNow(*record, WM_DESTROY, 0, 0);
        for (HWND child : record->children) {
            if (auto childRecord = FindWindowRecord(child)) DispatchMessageNow(*childRecord, WM_DESTROY, 0, 0);
        }
    }
    record = FindWindowRecord(hwnd);  // a handler may have destroyed it already
    if (!record) return;
    std::vector<HWND> retired;
    auto detach = [&retired](WindowRecord& r) {
        // Clears the handle in both the attached object and the permanent wrapper, so neither
        // still refers to the window once it is gone.
        if (r.attached != nullptr) r.attached->m_hWnd = nullptr;
        r.attached = nullptr;
        if (r.permanent) r.permanent->m_hWnd = nullptr;
        r.animation.reset();
        retired.push_back(r.hwnd);
    };
    for (HWND child : record->children) {
        if (auto childRecord = FindWindowRecord(child)) detach(*childRecord);
    }
    detach(*record);
    // The queue receives the handles in one batch, children first and the window itself last.
    record->queue->Retire(retired);
    // widget is a QPointer, so it is null if Qt has already deleted the widget.
    if (record->widget) {
        QWidget* widget = record->widget;
        widget->hide();
        delete widget;
    }
}
}  // namespace tarvel::ui
