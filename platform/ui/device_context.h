// Device contexts: an HDC names a QPainter that paints into a widget.
#pragma once

#include <QPainter>

#include "platform/kernel/win_types.h"

namespace tarvel::ui {
// The painter behind `dc`, nullptr for an unknown handle.
QPainter* PainterOf(HDC dc);
HDC RegisterPainter(QPainter* painter);
void UnregisterPainter(HDC dc);
}  // namespace tarvel::ui
