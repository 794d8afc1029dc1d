/*
 * Converts dialog units to pixels. DialogFont picks the font and its pixel size, BaseUnitsOf
 * measures the font's base units, and the Horizontal and Vertical functions scale by those units
 * through MulDiv's rounding.
 */
#include "platform/ui/dialog_units.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cstdint>

#include "platform/ui/application.h"

namespace tarvel::ui {

int MulDiv(int a, int b, int c) {
    // A zero divisor returns -1 rather than dividing.
    if (c == 0) return -1;
    // The 64-bit product cannot overflow for any pair of ints.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = c < 0 ? -static_cast<std::int64_t>(c) : c;
    // Rounds the magnitude and then restores the sign: 21/4 gives (21+2)/4 = 5, while -15/2 gives
    // -8.
    const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
    return static_cast<int>(negative ? -rounded : rounded);
}

QFont DialogFont(const char* /*templateFace*/, int pointSize) {
    // Every face a template names ("MS Sans Serif", "Microsoft Sans Serif",
    // ...) maps to the one face that renders the texts of this program.
    if (pointSize <= 0) pointSize = kDefaultDialogPointSize;
    // Without a screen, 96 dpi is used.
    int dpi = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = qRound(screen->logicalDotsPerInchY());
    QFont font(QString::fromLatin1(kDialogFontFamily));
    // 9 points at 96 dpi is MulDiv(9, 96, 72) = 12 pixels.
    font.setPixelSize(MulDiv(pointSize, dpi, 72));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average over 52 letters, rounded.
    return DialogBaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

// With a base width of 7, 100 units become MulDiv(100, 7, 4) = 175 pixels.
int HorizontalPixels(int dialogUnits, DialogBaseUnits base) { return MulDiv(dialogUnits, base.cx, 4); }

int VerticalPixels(int dialogUnits, DialogBaseUnits base) { return MulDiv(dialogUnits, base.cy, 8); }

QRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits base) {
    return QRect(HorizontalPixels(x, base), VerticalPixels(y, base), HorizontalPixels(cx, base),
                 VerticalPixels(cy, base));
}
}  // namespace tarvel::ui
