#include <QLinearGradient>
#include <QPainterPath>

#include "tools/artgen/artwork.h"

namespace tarvel::artgen {

QImage DrawAppIcon(int size) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = size;
    const double line = std::max(1.0, s / 40);
    const QColor outline(150, 100, 10);

    // The folder's back with its tab.
    QPainterPath back;
    back.moveTo(s * 0.04, s * 0.18);
    back.lineTo(s * 0.38, s * 0.18);
    back.lineTo(s * 0.46, s * 0.27);
    back.lineTo(s * 0.96, s * 0.27);
    back.lineTo(s * 0.96, s * 0.88);
    back.lineTo(s * 0.04, s * 0.88);
    back.closeSubpath();
    p.setPen(QPen(outline, line));
    p.setBrush(QColor(226, 166, 40));
    p.drawPath(back);

    // The front, slightly lower, with a light gradient.
    QLinearGradient front(0, s * 0.34, 0, s * 0.92);
    front.setColorAt(0, QColor(255, 222, 110));
    front.setColorAt(1, QColor(246, 186, 52));
    p.setBrush(front);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.36, s * 0.92, s * 0.54), s * 0.04, s * 0.04);

    // The family's mark on the front, larger on small icons to stay readable.
    const double mark = size <= 16 ? s * 0.56 : s * 0.46;
    DrawFamilyMark(p, QRectF(s * 0.94 - mark, s * 0.92 - mark, mark, mark));
    p.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace tarvel::artgen
