// Builds a dialog's window and its controls from a template.
#pragma once

#include "platform/kernel/win_types.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"

class CWnd;
class QWidget;

namespace tarvel::ui {
// Creates the hidden dialog window with its controls, attaches `dialog` to
// it and returns its handle. `owner` may be nullptr.
HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, CWnd& dialog, QWidget* owner);
// Creates one control of a template as a child of `dialogWidget`; returns
// its handle, the record listed among `dialog`'s children.
HWND CreateControl(const DialogItemTemplate& item, HWND dialog, QWidget* dialogWidget, DialogBaseUnits base);
// Centres the window over `owner`, or on the screen when there is none.
void CenterOverOwner(QWidget* window, QWidget* owner);
}  // namespace tarvel::ui
