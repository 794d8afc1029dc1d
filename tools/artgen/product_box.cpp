/*
 * Paints the 200 x 230 product picture. A vertical backdrop gradient and a floor shadow come
 * first, then the box faces, the title band, the folder picture, the captions and a small family
 * mark. Each layer paints over the ones before it, so the order of calls in DrawProductBox sets
 * what is visible. The constants place one box shared by all the helpers.
 */
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include "tools/artgen/artwork.h"

namespace tarvel::artgen {
namespace {

// The box in a three-quarter view: a front face, its right side and its top.
constexpr double kLeft = 26;
// With kDepthY negative, the top and side faces rise to the right. The back edge sits at y 22, and
// the side's right edge at x 176 stays inside the 200-pixel width.
constexpr double kTop = 42;
constexpr double kWidth = 122;
constexpr double kHeight = 168;
constexpr double kDepthX = 28;
constexpr double kDepthY = -20;

// The front face is drawn last, so its rectangle covers any antialiased seams where the top and
// side meet it.
void DrawFaces(QPainter& p) {
    const QPolygonF top{{kLeft, kTop},
                        {kLeft + kWidth, kTop},
                        {kLeft + kWidth + kDepthX, kTop + kDepthY},
                        {kLeft + kDepthX, kTop + kDepthY}};
    const QPolygonF side{{kLeft + kWidth, kTop},
                         {kLeft + kWidth + kDepthX, kTop + kDepthY},
                         {kLeft + kWidth + kDepthX, kTop + kHeight + kDepthY},
                         {kLeft + kWidth, kTop + kHeight}};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 150, 226));
    p.drawPolygon(top);
    QLinearGradient sideShade(kLeft + kWidth, 0, kLeft + kWidth + kDepthX, 0);
    sideShade.setColorAt(0, QColor(14, 40, 104));
    sideShade.setColorAt(1, QColor(24, 58, 132));
    p.setBrush(sideShade);
    p.drawPolygon(side);
    QLinearGradient frontShade(kLeft, kTop, kLeft + kWidth, kTop + kHeight);
    frontShade.setColorAt(0, QColor(46, 104, 200));
    frontShade.setColorAt(1, QColor(20, 52, 130));
    p.setBrush(frontShade);
    p.drawRect(QRectF(kLeft, kTop, kWidth, kHeight));

    // Edges catching the light.
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.drawLine(QPointF(kLeft, kTop), QPointF(kLeft + kWidth, kTop));
    p.drawLine(QPointF(kLeft + kWidth, kTop), QPointF(kLeft + kWidth, kTop + kHeight));
    p.drawLine(QPointF(kLeft + kWidth, kTop), QPointF(kLeft + kWidth + kDepthX, kTop + kDepthY));
}

void DrawTitleBand(QPainter& p) {
    // The band spans y 56 to 90 across the front face.
    const QRectF band(kLeft, kTop + 14, kWidth, 34);
    QLinearGradient orange(band.topLeft(), band.bottomLeft());
    orange.setColorAt(0, QColor(255, 170, 50));
    orange.setColorAt(1, QColor(230, 110, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(orange);
    p.drawRect(band);
    // The band runs round the corner onto the side.
    p.setBrush(QColor(180, 84, 14));
    // This shifts the band's top and bottom by the depth offsets, so it follows the side face's
    // slant.
    p.drawPolygon(QPolygonF{{kLeft + kWidth, band.top()},
                            {kLeft + kWidth + kDepthX, band.top() + kDepthY},
                            {kLeft + kWidth + kDepthX, band.bottom() + kDepthY},
                            {kLeft + kWidth, band.bottom()}});
    QFont title("DejaVu Sans");
    title.setPixelSize(25);
    title.setBold(true);
    p.setFont(title);
    // A translucent copy one pixel down and to the right, drawn before the white text, acts as its
    // shadow.
    p.setPen(QColor(120, 50, 0, 120));
    p.drawText(band.translated(1, 1), Qt::AlignCenter, "Tarvel");
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, "Tarvel");
}

void DrawFolderPicture(QPainter& p) {
    // The area's centre is (87, 132). The 72 px icon is placed 36 px up and left of it, at (51,
    // 96).
    const QRectF area(kLeft + 24, kTop + 60, 74, 60);
    QRadialGradient glow(area.center(), 56);
    glow.setColorAt(0, QColor(120, 180, 255, 150));
    glow.setColorAt(1, QColor(120, 180, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(area.center(), 56, 46);
    const QImage folder = DrawAppIcon(72);
    p.drawImage(QPointF(area.center().x() - 36, area.center().y() - 36), folder);
}

void DrawCaptions(QPainter& p) {
    QFont chinese("Noto Sans CJK TC");
    chinese.setPixelSize(15);
    chinese.setBold(true);
    p.setFont(chinese);
    p.setPen(Qt::white);
    p.drawText(QRectF(kLeft, kTop + 124, kWidth, 20), Qt::AlignCenter, QString::fromUtf8("系列軟體"));
    QFont latin("DejaVu Sans");
    latin.setPixelSize(9);
    p.setFont(latin);
    p.setPen(QColor(200, 220, 255));
    p.drawText(QRectF(kLeft, kTop + 146, kWidth, 14), Qt::AlignCenter, "Software Series");

    // The name again, up the side of the box.
    QFont side("DejaVu Sans");
    side.setPixelSize(11);
    side.setBold(true);
    p.save();
    p.setFont(side);
    p.setPen(QColor(190, 210, 250));
    QTransform t;
    // The text origin is (166, 180), partway along the side face's width and 30 px above the
    // front's bottom.
    t.translate(kLeft + kWidth + kDepthX / 2 + 4, kTop + kHeight - 30);
    // The shear follows the side's slope of -20 over 28, and the -90 degree turn runs the name up
    // the side.
    t.shear(0, kDepthY / kDepthX);
    t.rotate(-90);
    p.setTransform(t, true);
    p.drawText(QPointF(0, 0), "Tarvel");
    p.restore();
}

}  // namespace

// QImage pixels start uninitialised, and the gradient fill over the whole rect is what defines
// them.
QImage DrawProductBox() {
    QImage image(200, 230, QImage::Format_RGB32);
    QLinearGradient backdrop(0, 0, 0, 230);
    backdrop.setColorAt(0, QColor(255, 255, 255));
    backdrop.setColorAt(1, QColor(226, 234, 246));
    QPainter p(&image);
    p.fillRect(image.rect(), backdrop);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // A soft shadow on the floor.
    QRadialGradient shadow(QPointF(100, 214), 90);
    shadow.setColorAt(0, QColor(0, 0, 40, 90));
    shadow.setColorAt(1, QColor(0, 0, 40, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    // The shadow sits at y 214, just below the front face's bottom edge at 210.
    p.drawEllipse(QPointF(100, 214), 92, 12);

    DrawFaces(p);
    DrawTitleBand(p);
    DrawFolderPicture(p);
    DrawCaptions(p);
    // The 16 px mark sits 6 px in from the front face's bottom-right corner, at (126, 188).
    DrawFamilyMark(p, QRectF(kLeft + kWidth - 22, kTop + kHeight - 22, 16, 16));
    return image;
}

}  // namespace tarvel::artgen
