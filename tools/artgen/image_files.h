// Writers for the picture formats the program's resources use: BMP files at
// a chosen colour depth and ICO files with plain DIB entries and AND masks.
#pragma once

#include <QImage>
#include <QVector>
#include <cstdint>
#include <vector>

namespace tarvel::artgen {

// 32 bits per pixel, BI_RGB (the fourth byte is 255).
std::vector<std::uint8_t> Bmp32(const QImage& image);

// A palettized BMP: `image` is Format_Indexed8 with at most 2^bitCount colours
// in its colour table; bitCount is 4 or 8.
std::vector<std::uint8_t> BmpIndexed(const QImage& image, int bitCount);

struct IconEntry {
    QImage image;  // square, ARGB32
    int bitCount;  // 32 (with alpha) or 24
};
std::vector<std::uint8_t> Ico(const std::vector<IconEntry>& entries);

}  // namespace tarvel::artgen
