// The transfer dialog's private window messages.
#pragma once

#include "platform/ui/win_messages.h"

// Posted once by the worker as its last act on the dialog: wParam 0 when the
// run ended without failure (copy finished or cancelled), 1 when it failed.
constexpr UINT WM_TRANSFER_FINISHED = WM_APP + 1;
// Sent by the worker before it replaces an existing remote file; a nonzero
// result lets it go on.
constexpr UINT WM_TRANSFER_ASK_REPLACE = WM_APP + 2;
