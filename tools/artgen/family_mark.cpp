/*
 * Paints the family mark into the largest square centred in the given area. It draws a rounded
 * tile with a diagonal blue gradient, a closed orange swoosh made of two curves, and a white T
 * built from two rectangles. All sizes scale with the square's side. The painter's state is saved
 * and restored, so the caller keeps its own pen, brush and render hints.
 */
#include <QLinearGradient>
#include <QPainterPath>

#include "tools/artgen/artwork.h"

namespace tarvel::artgen {

void DrawFamilyMark(QPainter& p, const QRectF& area) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The side is the smaller dimension of the area. For example, a 20 x 16 area gives a 16 x 16
    // tile with 2 px to spare on the left and on the right.
    const double s = std::min(area.width(), area.height());
    const QRectF tile(area.center().x() - s / 2, area.center().y() - s / 2, s, s);
    QLinearGradient blue(tile.topLeft(), tile.bottomRight());
    blue.setColorAt(0, QColor(58, 130, 230));
    blue.setColorAt(1, QColor(18, 58, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);

    // The swoosh under the letter.
    QPainterPath swoosh;
    // The second curve returns to the start point, so the path closes into a filled crescent
    // rather than a thin line.
    swoosh.moveTo(tile.left() + s * 0.12, tile.top() + s * 0.80);
    swoosh.cubicTo(tile.left() + s * 0.40, tile.top() + s * 0.62, tile.left() + s * 0.70, tile.top() + s * 0.66,
                   tile.left() + s * 0.90, tile.top() + s * 0.56);
    swoosh.cubicTo(tile.left() + s * 0.72, tile.top() + s * 0.78, tile.left() + s * 0.42, tile.top() + s * 0.80,
                   tile.left() + s * 0.12, tile.top() + s * 0.80);
    p.setBrush(QColor(255, 150, 30));
    p.drawPath(swoosh);

    // The letter T.
    p.setBrush(Qt::white);
    // The crossbar spans 60% of the tile from 20% in. The stem, 18% wide at 41%, sits centred
    // under it.
    p.drawRect(QRectF(tile.left() + s * 0.20, tile.top() + s * 0.16, s * 0.60, s * 0.16));
    p.drawRect(QRectF(tile.left() + s * 0.41, tile.top() + s * 0.16, s * 0.18, s * 0.50));
    p.restore();
}

}  // namespace tarvel::artgen
