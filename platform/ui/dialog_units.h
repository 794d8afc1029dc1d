// Dialog units: a template's positions and sizes scale with its font. The
// horizontal base unit is the average width of the 52 Latin letters, the
// vertical one the font's height; x pixels = x * baseX / 4 and
// y pixels = y * baseY / 8, rounded.
#pragma once

#include <QFont>
#include <QRect>

namespace tarvel::ui {
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;
};

// Windows' MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c);
// The installed font for a template's face at its point size: the Windows
// sans-serif faces map to the Traditional Chinese face; the pixel size is the
// point size at the screen's logical resolution, rounded as Windows does.
QFont DialogFont(const char* templateFace, int pointSize);
DialogBaseUnits BaseUnitsOf(const QFont& font);
int HorizontalPixels(int dialogUnits, DialogBaseUnits base);
int VerticalPixels(int dialogUnits, DialogBaseUnits base);
QRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits base);
}  // namespace tarvel::ui
