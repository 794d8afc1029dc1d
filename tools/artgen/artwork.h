// The program's pictures: the product box, the maker's logo, the footer strip
// and the application icon, all built around the family's mark.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace tarvel::artgen {

// The Tarvel family's mark: a blue tile with a white "T" and an orange swoosh.
void DrawFamilyMark(QPainter& painter, const QRectF& area);

QImage DrawProductBox();       // 200 x 230, opaque
QImage DrawMakerLogo();        // 93 x 20, on the footer's grey
QImage DrawFooterStrip();      // 670 x 29, Format_Indexed8 with 16 colours
QImage DrawAppIcon(int size);  // size x size, ARGB32 with alpha

}  // namespace tarvel::artgen
