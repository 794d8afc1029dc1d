#include "tools/artgen/artwork.h"

namespace tarvel::artgen {

QImage DrawFooterStrip() {
    QImage strip(670, 29, QImage::Format_Indexed8);
    QVector<QRgb> table{qRgb(214, 214, 214), qRgb(255, 255, 255)};
    // The rest of the 16 colours: a grey ramp, unused by the strip itself.
    for (int i = 0; table.size() < 16; ++i) table.push_back(qRgb(i * 16, i * 16, i * 16));
    strip.setColorTable(table);
    strip.fill(0);
    for (int x = 0; x < strip.width(); ++x) strip.setPixel(x, 0, 1);
    return strip;
}

}  // namespace tarvel::artgen
