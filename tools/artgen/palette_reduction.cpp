/*
 * Builds an indexed copy of a picture from its own most-used colours. Every distinct colour is
 * counted and sorted by count, highest first, and the first 256 become the table. Each pixel then
 * takes the table entry at the smallest squared RGB distance. With 256 colours or fewer, every
 * pixel finds itself at distance 0. An empty image gives an empty table.
 */
#include "tools/artgen/palette_reduction.h"

#include <algorithm>
#include <map>
#include <vector>

namespace tarvel::artgen {

QImage ReduceTo256Colours(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    }
    std::vector<std::pair<int, QRgb>> byUse;
    for (const auto& [colour, count] : counts) byUse.emplace_back(count, colour);
    // std::sort is not stable, so colours with equal counts can land in any order. That order
    // decides their indexes and which ones survive a cut at 256.
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QVector<QRgb> table;
    for (std::size_t i = 0; i < byUse.size() && i < 256; ++i) table.push_back(byUse[i].second);

    QImage out(image.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            int best = 0;
            // The start value is above the largest possible distance, 3 * 255^2 = 195075, so the
            // first entry is always taken.
            int bestDistance = 1 << 30;
            for (int i = 0; i < table.size(); ++i) {
                const int dr = qRed(table[i]) - qRed(c);
                const int dg = qGreen(table[i]) - qGreen(c);
                const int db = qBlue(table[i]) - qBlue(c);
                const int distance = dr * dr + dg * dg + db * db;
                // Strict less-than keeps the lower index when two entries are equally near.
                if (distance < bestDistance) {
                    best = i;
                    bestDistance = distance;
                }
            }
            out.setPixel(x, y, static_cast<uint>(best));
        }
    }
    return out;
}

}  // namespace tarvel::artgen
