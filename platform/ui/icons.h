// Icons by handle: LoadIconA hands out one handle per icon resource.
#pragma once

#include <QIcon>

#include "platform/kernel/win_types.h"

namespace tarvel::ui {
// The icon behind a handle from LoadIconA; a null icon for anything else.
QIcon IconOf(HICON icon);
}  // namespace tarvel::ui
