// Message boxes: a real QMessageBox, modal, owned by a window.
#pragma once

#include "platform/kernel/win_types.h"
#include "platform/ui/win_messages.h"

// Adds MB_ICONEXCLAMATION when `type` names no icon; caption: the
// application's name; owner: the active modal dialog, else the main window.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = UINT(-1));

namespace tarvel::ui {
// Shows a box owned by `owner` (nullptr: no owner) with the MB_* `type`;
// returns IDOK, IDCANCEL, IDYES, ...
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);
}  // namespace tarvel::ui
