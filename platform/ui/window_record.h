// A window in the layer's handle table. HWND values are ids that are never
// reused, so a handle of a window that is gone finds nothing.
//
// Only `hwnd`, `thread` and `queue` may be read from other threads; all other
// fields belong to the window's own thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <thread>
#include <vector>

#include "platform/kernel/win_types.h"

class CWnd;

namespace tarvel::ui {
class MessageQueue;
class AnimationControl;

enum class WindowKind { Dialog, Static, Picture, PushButton, CheckBox, GroupBox, ComboBox, Progress, Animation };

struct WindowRecord {
    HWND hwnd = nullptr;
    std::thread::id thread;
    std::shared_ptr<MessageQueue> queue;

    WindowKind kind = WindowKind::Static;
    QPointer<QWidget> widget;
    int controlId = 0;
    HWND parent = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::vector<HWND> children;       // template order
    CWnd* attached = nullptr;         // the object that receives the messages
    std::unique_ptr<CWnd> permanent;  // wrapper when no object is attached
    int modalDisableCount = 0;        // > 0 while a modal window it owns runs
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::unique_ptr<AnimationControl> animation;
    bool paintDefaultRequested = false;

    WindowRecord();
    ~WindowRecord();
};

// Registers a record made on the current thread and gives it its handle.
HWND RegisterWindow(const std::shared_ptr<WindowRecord>& record);
void UnregisterWindow(HWND hwnd);
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd);

// The object that handles the window's messages (the attached one, else the
// permanent wrapper, made on first use). Window's thread only.
CWnd* HandlerOf(WindowRecord& record);
// The widget's window, for widgets the layer created (nullptr otherwise).
HWND HandleOfWidget(const QWidget* widget);
}  // namespace tarvel::ui
