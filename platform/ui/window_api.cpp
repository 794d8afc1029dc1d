// The window functions on HWND: each runs on the window's thread.
#include <QApplication>
#include <QWidget>

#include "platform/kernel/last_error.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_api.h"
#include "platform/ui/window_procedure.h"

using tarvel::ui::CallOnWindowThread;
using tarvel::ui::WindowRecord;

namespace {
// This is the code left by SetLastError when PostMessageA finds no window.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
}

// Runs the window's handler at once on the window's own thread. From any other thread it queues
// the call and blocks until the window's thread has run it. The result is 0 when the window is
// gone.
LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallOnWindowThread(
        hWnd, [=](WindowRecord& record) { return tarvel::ui::DispatchMessageNow(record, message, wParam, lParam); });
}

// Returns without waiting. The handler runs later on the window's thread.
BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<WindowRecord> record = tarvel::ui::FindWindowRecord(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the HWND is captured, so a pending post does not keep a destroyed window alive. The
    // record is looked up again when the post runs, and a window that is gone by then receives
    // nothing.
    return record->queue->Post(hWnd, [=]() -> LRESULT {
        std::shared_ptr<WindowRecord> target = tarvel::ui::FindWindowRecord(hWnd);
        return target ? tarvel::ui::DispatchMessageNow(*target, message, wParam, lParam) : 0;
    });
}

BOOL IsWindow(HWND hWnd) { return tarvel::ui::FindWindowRecord(hWnd) != nullptr; }

BOOL SetWindowTextA(HWND hWnd, LPCSTR text) {
    // The text pointer travels as lParam. This is sound because the send waits until the handler
    // has read it.
    return static_cast<BOOL>(SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND hWnd, LPSTR buffer, int maxCount) {
    // Leaves an empty string in the buffer even when the window is gone and the send returns 0
    // without touching the buffer.
    if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
    return static_cast<int>(
        SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hWnd) { return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL EnableWindow(HWND hWnd, BOOL enable) {
    // Reports the earlier disabled state, not success, so enabling a window that is already
    // enabled returns FALSE.
    return static_cast<BOOL>(CallOnWindowThread(hWnd, [enable](WindowRecord& record) -> LRESULT {
        if (!record.widget) return FALSE;
        const bool wasDisabled = !record.widget->isEnabled();
        record.widget->setEnabled(enable != FALSE);
        return wasDisabled ? TRUE : FALSE;
    }));
}

BOOL IsWindowEnabled(HWND hWnd) {
    return static_cast<BOOL>(CallOnWindowThread(hWnd, [](WindowRecord& record) -> LRESULT {
        // A window counts as disabled while a modal window it owns is running, even when its
        // widget is enabled.
        return record.widget && record.widget->isEnabled() && record.modalDisableCount == 0;
    }));
}

BOOL ShowWindow(HWND hWnd, int command) {
    return static_cast<BOOL>(CallOnWindowThread(hWnd, [command](WindowRecord& record) -> LRESULT {
        QWidget* widget = record.widget;
        if (widget == nullptr) return FALSE;
        // isHidden reflects only this widget's own hidden flag, so a shown child of a hidden
        // parent counts as visible before.
        const bool wasVisible = !widget->isHidden();
        switch (command) {
        case SW_HIDE: widget->hide(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: widget->showMinimized(); break;
        case SW_SHOWMAXIMIZED: widget->showMaximized(); break;
        case SW_RESTORE:
        // Only a top-level widget has a normal state to restore; a child widget is simply shown.
        case SW_SHOWNORMAL: widget->isWindow() ? widget->showNormal() : widget->show(); break;
        // Every other command, including SW_SHOWNA and SW_SHOWNOACTIVATE, just shows the widget.
        default: widget->show(); break;
        }
        return wasVisible ? TRUE : FALSE;
    }));
}

// Unlike ShowWindow's check, isVisible is false while any ancestor is hidden.
BOOL IsWindowVisible(HWND hWnd) {
    return static_cast<BOOL>(CallOnWindowThread(
        hWnd, [](WindowRecord& record) -> LRESULT { return record.widget && record.widget->isVisible(); }));
}

BOOL IsIconic(HWND hWnd) {
    return static_cast<BOOL>(CallOnWindowThread(
        hWnd, [](WindowRecord& record) -> LRESULT { return record.widget && record.widget->isMinimized(); }));
}

BOOL GetClientRect(HWND hWnd, LPRECT rect) {
    if (rect == nullptr) return FALSE;
    return static_cast<BOOL>(CallOnWindowThread(hWnd, [rect](WindowRecord& record) -> LRESULT {
        if (!record.widget) return FALSE;
        *rect = RECT{0, 0, record.widget->width(), record.widget->height()};
        return TRUE;
    }));
}

HWND GetDlgItem(HWND dialog, int id) {
    return reinterpret_cast<HWND>(CallOnWindowThread(dialog, [id](WindowRecord& record) -> LRESULT {
        // Children are scanned in template order, so the first child with a matching id wins. Ids
        // are compared as 16-bit values, so an id of -1 matches a control id of 0xFFFF.
        for (HWND child : record.children) {
            auto childRecord = tarvel::ui::FindWindowRecord(child);
            if (childRecord && static_cast<WORD>(childRecord->controlId) == static_cast<WORD>(id))
                return reinterpret_cast<LRESULT>(child);
        }
        return 0;
    }));
}

// Reads the record directly, without a trip to the window's thread.
int GetDlgCtrlID(HWND hWnd) {
    auto record = tarvel::ui::FindWindowRecord(hWnd);
    return record ? record->controlId : 0;
}

HWND GetParent(HWND hWnd) {
    auto record = tarvel::ui::FindWindowRecord(hWnd);
    return record ? record->parent : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
    // Destroys the window through its handle, together with its children, sending WM_DESTROY to
    // each.
    return static_cast<BOOL>(CallOnWindowThread(hWnd, [hWnd](WindowRecord&) -> LRESULT {
        tarvel::ui::DestroyWindowTree(hWnd, true);
        return TRUE;
    }));
}

// The erase flag is ignored; only the repaint is scheduled.
BOOL InvalidateRect(HWND hWnd, LPCRECT rect, BOOL) {
    return static_cast<BOOL>(CallOnWindowThread(hWnd, [rect](WindowRecord& record) -> LRESULT {
        if (!record.widget) return FALSE;
        if (rect == nullptr) {
            record.widget->update();
        } else {
            // RECT's right and bottom edges are exclusive, while a QRect built from two points
            // includes both corners. Hence the minus one: {0,0,10,5} covers x 0 to 9 and y 0 to 4.
            record.widget->update(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
        }
        return TRUE;
    }));
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return tarvel::ui::ShowMessageBox(owner, text, caption, type);
}
