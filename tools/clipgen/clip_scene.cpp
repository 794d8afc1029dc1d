/*
 * Draws each frame of the scene with QPainter into a 32-bit image, then turns every pixel into the
 * index of the nearest ink, so frames come out as palette indices. ScenePalette starts with the
 * same inks in the same order, so those indices name the right colours. A frame is painted back to
 * front: globe, folder back, sheet, folder front, so the sheet passes behind the front flap. The
 * frame index alone sets the sheet's position and the folder's openness.
 */
#include "tools/clipgen/clip_scene.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace tarvel::clipgen {
namespace {

// The colours the pictures use, in palette order after the background.
enum Ink : std::uint8_t {
    // The values are written as pixel values and are the first palette entries, so this order must
    // match the rows of kInks.
    kBackground = 0,
    kBlack,
    kWhite,
    kOcean,
    kOceanLight,
    kLand,
    kLandDark,
    kFolder,
    kFolderDark,
    kFolderInside,
    kPaper,
    kPaperShade,
    kPaperLine,
    kGrey,
    kInkCount
};

// Row i is the colour of Ink i; reordering one without the other changes the picture's colours.
const Rgb kInks[kInkCount] = {
    {255, 0, 255},  {0, 0, 0},      {255, 255, 255}, {32, 88, 196},   {112, 168, 236}, {48, 160, 64},   {24, 108, 40},
    {244, 204, 72}, {196, 148, 32}, {255, 232, 140}, {250, 250, 250}, {196, 196, 204}, {104, 128, 200}, {128, 128, 128},
};

QColor Colour(Ink ink) { return QColor(kInks[ink].r, kInks[ink].g, kInks[ink].b); }

// The sea disk also serves as the clip path between save and restore, so the highlight, continents
// and grid lines stay inside the globe; the outline is drawn after restore, unclipped.
void DrawGlobe(QPainter& p) {
    const QPointF centre(34, 30);
    const double radius = 25;
    QPainterPath disk;
    disk.addEllipse(centre, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(Colour(kOcean));
    p.drawPath(disk);
    p.save();
    p.setClipPath(disk);
    p.setBrush(Colour(kOceanLight));
    p.drawEllipse(QPointF(25, 20), 9, 6);
    // Two continents, drawn over the sea and cut by the globe's edge.
    const QPolygonF west{{14, 10}, {28, 6}, {34, 12}, {30, 20}, {34, 28}, {28, 36}, {22, 32}, {18, 22}, {10, 18}};
    const QPolygonF east{{40, 30}, {52, 24}, {62, 30}, {58, 42}, {48, 50}, {40, 46}, {42, 38}};
    p.setBrush(Colour(kLand));
    p.drawPolygon(west);
    p.drawPolygon(east);
    p.setBrush(Colour(kLandDark));
    p.drawPolygon(QPolygonF{{22, 26}, {28, 30}, {24, 34}});
    p.drawPolygon(QPolygonF{{48, 40}, {56, 36}, {54, 44}});
    p.setPen(QPen(Colour(kOceanLight), 1));
    p.setBrush(Qt::NoBrush);
    // A narrow ellipse (half-width 0.45 * 25 = 11.25) reads as a meridian.
    p.drawEllipse(centre, radius * 0.45, radius);
    p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    p.restore();
    p.setPen(QPen(Colour(kBlack), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
}

// openness 0: closed, 1: the front flap lies open.
void DrawFolderBack(QPainter& p, double openness) {
    p.setPen(QPen(Colour(kBlack), 1));
    p.setBrush(Colour(kFolderDark));
    p.drawPolygon(QPolygonF{{214, 18}, {226, 18}, {230, 22}, {260, 22}, {260, 52}, {214, 52}});
    // Openness is 0 up to frame 18, so the inside shows from frame 19 on.
    if (openness > 0) {
        p.setBrush(Colour(kFolderInside));
        p.drawRect(QRectF(217, 25, 40, 27));
    }
}

void DrawFolderFront(QPainter& p, double openness) {
    // The flap hinges on the bottom edge and falls forward as it opens.
    const double top = 26 + openness * 20;
    // Closed, the flap's top is at 26; fully open, it is at 46 with the top edge widened by 8 on
    // each side. At openness 0.5 the top is at 36 and leans out by 4.
    const double lean = openness * 8;
    p.setPen(QPen(Colour(kBlack), 1));
    p.setBrush(Colour(kFolder));
    p.drawPolygon(QPolygonF{{214 - lean, top}, {260 + lean, top}, {260, 52}, {214, 52}});
    p.setPen(QPen(Colour(kFolderInside), 1));
    p.drawLine(QPointF(216 - lean * 0.8, top + 2), QPointF(258 + lean * 0.8, top + 2));
}

void DrawSheet(QPainter& p, QPointF centre, double angle) {
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(angle);
    p.save();
    // setTransform replaces the painter's transform, and restore brings the old one back.
    p.setTransform(t);
    p.setPen(QPen(Colour(kBlack), 1));
    p.setBrush(Colour(kPaper));
    p.drawPolygon(QPolygonF{{-7, -9}, {3, -9}, {7, -5}, {7, 9}, {-7, 9}});
    p.setBrush(Colour(kPaperShade));
    p.drawPolygon(QPolygonF{{3, -9}, {3, -5}, {7, -5}});
    p.setPen(QPen(Colour(kPaperLine), 1));
    // Text lines at y = -3, 0, 3 and 6.
    for (int line = -3; line <= 6; line += 3) p.drawLine(QPointF(-4, line), QPointF(4, line));
    p.restore();
}

// Frames in which the sheet is in the air, and in which the folder opens.
constexpr int kFlightFrames = 24;
constexpr int kOpenFrom = 18;
constexpr int kOpenFrames = 7;

QImage DrawFrameImage(int index) {
    QImage image(kSceneWidth, kSceneHeight, QImage::Format_RGB32);
    image.fill(Colour(kBackground));
    QPainter p(&image);
    // Without antialiasing most edge pixels are exactly one ink; the nearest-ink pass in
    // DrawSceneFrame handles the rest.
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawGlobe(p);
    // The folder opens over frames 18 to 24: frame 20 gives (20 - 18) / 6 = 0.33, and frame 24 on
    // gives 1.
    const double openness = std::clamp((index - kOpenFrom) / double(kOpenFrames - 1), 0.0, 1.0);
    DrawFolderBack(p, openness);
    if (index < kFlightFrames) {
        // t runs from 0 at frame 0 to 1 at frame 23, moving the sheet from (48, 24) to (237, 32)
        // and turning it from -20 to +20 degrees.
        const double t = index / double(kFlightFrames - 1);
        const QPointF from(48, 24);
        const QPointF to(237, 32);
        const double x = from.x() + (to.x() - from.x()) * t;
        // The sine lifts the path into an arc 30 pixels high. Near t = 0.5, y = 28 - 30 = -2,
        // which the max below holds at 10 so the sheet stays in the picture.
        const double y = from.y() + (to.y() - from.y()) * t - 30 * std::sin(t * M_PI);
        DrawSheet(p, QPointF(x, std::max(y, 10.0)), -20 + 40 * t);
    } else {
        // The sheet sinks into the open folder.
        const double sink = std::min(1.0, (index - kFlightFrames + 1) / 3.0);
        DrawSheet(p, QPointF(237, 32 + 8 * sink), 0);
    }
    // The front is drawn last so it hides the part of the sheet inside the folder.
    DrawFolderFront(p, openness);
    return image;
}

}  // namespace

std::vector<Rgb> ScenePalette() {
    // The 14 inks come first, so pixel indices from DrawSceneFrame map straight to them.
    std::vector<Rgb> palette(kInks, kInks + kInkCount);
    // The rest: a colour cube and a grey ramp, so that the clip carries a full
    // 256-colour table as the player expects of such clips.
    auto known = [&](Rgb c) {
        return std::any_of(palette.begin(), palette.end(),
                           [&](const Rgb& e) { return e.r == c.r && e.g == c.g && e.b == c.b; });
    };
    // Cube steps of 51 give 0..255. Three cube colours are already inks (black, white, magenta),
    // so 14 + 213 = 227 entries.
    for (int r = 0; r < 6 && palette.size() < 256; ++r) {
        for (int g = 0; g < 6 && palette.size() < 256; ++g) {
            for (int b = 0; b < 6 && palette.size() < 256; ++b) {
                const Rgb c{static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                            static_cast<std::uint8_t>(b * 51)};
                if (!known(c)) palette.push_back(c);
            }
        }
    }
    // The ramp fills the last 29 entries with greys 8..240, skipping 128, which is kGrey; the
    // table ends at exactly 256 with no repeats.
    for (int v = 8; palette.size() < 256; v += 8) {
        const Rgb c{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)};
        if (!known(c)) palette.push_back(c);
    }
    return palette;
}

std::vector<std::uint8_t> DrawSceneFrame(int index) {
    const QImage image = DrawFrameImage(index);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSceneWidth) * kSceneHeight, kBackground);
    for (int y = 0; y < kSceneHeight; ++y) {
        // Format_RGB32 stores each pixel as one QRgb word.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < kSceneWidth; ++x) {
            // Rotated shapes come out a shade off their ink here and there: take
            // the nearest ink.
            const QRgb c = line[x];
            int best = 0;
            // Larger than any possible distance (at most 3 * 255² = 195075). The strict < below
            // keeps the lower ink on a tie.
            int bestDistance = 1 << 30;
            for (int ink = 0; ink < kInkCount; ++ink) {
                const int dr = kInks[ink].r - qRed(c);
                const int dg = kInks[ink].g - qGreen(c);
                const int db = kInks[ink].b - qBlue(c);
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    best = ink;
                    bestDistance = distance;
                }
            }
            pixels[static_cast<std::size_t>(y) * kSceneWidth + x] = static_cast<std::uint8_t>(best);
        }
    }
    return pixels;
}

}  // namespace tarvel::clipgen
