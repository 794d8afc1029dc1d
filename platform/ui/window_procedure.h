// Delivery of messages to windows and the windows' default processing.
#pragma once

#include <QString>
#include <functional>

#include "platform/kernel/win_types.h"
#include "platform/ui/win_messages.h"
#include "platform/ui/window_record.h"

namespace tarvel::ui {
// Runs `call` with the window's record on the window's thread: directly when
// called there, else through its queue, waiting for the result. 0 when the
// window is gone (also when it goes before its thread gets to the call).
LRESULT CallOnWindowThread(HWND hwnd, std::function<LRESULT(WindowRecord&)> call);
// Hands the message to the object attached to the window (its WindowProc).
LRESULT DispatchMessageNow(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam);
// What a window of the record's kind does with a message nobody handled.
LRESULT DefaultProcedure(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam);
// Control-specific part of the default processing; `handled` false when the
// control has nothing to do with the message.
LRESULT ControlProcedure(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

QString WindowTextOf(const WindowRecord& record);
void SetWindowTextOf(WindowRecord& record, const QString& text);

// Sends WM_DESTROY to the window and then to its children (when
// `notify`), detaches their objects, removes them from the handle table
// and deletes the widgets.
void DestroyWindowTree(HWND hwnd, bool notify);
}  // namespace tarvel::ui
