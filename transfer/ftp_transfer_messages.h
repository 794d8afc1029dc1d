// The transfer dialog's private window messages.
#pragma once

#include "platform/ui/win_messages.h"

// Posted once by the worker as its last act on the dialog; wParam is a
// CFTPTransferDlg::FinishKind: CompletedOrCancelled when the copy finished or
// Cancel stopped the run, DeclinedOrFailed when the replace question was
// declined or the run failed (the text in m_strFailure).
constexpr UINT WM_TRANSFER_FINISHED = WM_APP + 1;
// Sent by the worker before it replaces an existing remote file; a nonzero
// result lets it go on.
constexpr UINT WM_TRANSFER_ASK_REPLACE = WM_APP + 2;
