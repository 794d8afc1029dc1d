// The modal windows running on the user-interface thread, innermost last.
#pragma once

#include "platform/kernel/win_types.h"

namespace tarvel::ui {
void PushModalWindow(HWND hwnd);
void PopModalWindow(HWND hwnd);
// The innermost running modal dialog of the layer, nullptr if none.
HWND InnermostModalWindow();

// Marks `owner` disabled (for IsWindowEnabled) while a modal window it owns
// runs; Qt's modality keeps input away from it meanwhile.
class OwnerDisabledScope {
public:
    explicit OwnerDisabledScope(HWND owner);
    ~OwnerDisabledScope();
    OwnerDisabledScope(const OwnerDisabledScope&) = delete;
    OwnerDisabledScope& operator=(const OwnerDisabledScope&) = delete;

private:
    HWND m_owner;
};
}  // namespace tarvel::ui
