/*
 * Paints the 93 x 20 maker logo on grey 214,214,214, which is also colour 0 of the footer strip.
 * It shows a 16 px family mark at the left, the bold name in dark blue and a small orange word
 * after it.
 */
#include <QFont>

#include "tools/artgen/artwork.h"

namespace tarvel::artgen {

QImage DrawMakerLogo() {
    QImage logo(93, 20, QImage::Format_RGB32);
    logo.fill(QColor(214, 214, 214));
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    DrawFamilyMark(p, QRectF(2, 2, 16, 16));
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(18, 58, 150));
    // The text box starts at x 21, just past the mark's right edge at 18.
    p.drawText(QRectF(21, 0, 58, 20), Qt::AlignLeft | Qt::AlignVCenter, "Tarvel");
    QFont small("DejaVu Sans");
    small.setPixelSize(8);
    small.setBold(true);
    p.setFont(small);
    p.setPen(QColor(230, 120, 20));
    p.drawText(QRectF(73, 2, 20, 18), Qt::AlignLeft | Qt::AlignBottom, "soft");
    return logo;
}

}  // namespace tarvel::artgen
