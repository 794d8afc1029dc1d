/*
 * Serialises QImages into little-endian BMP and ICO bytes. FileHeader and InfoHeader lay down the
 * 14- and 40-byte headers. Pixels writes rows bottom-up, padding each row to Stride bytes. The
 * public writers compute sizes and offsets from those pieces. Bmp32 and BmpIndexed produce whole
 * files, while Ico builds one DIB per entry (header, colour rows, then a 1-bit AND mask) and puts
 * a directory in front that points at each DIB.
 */
#include "tools/artgen/image_files.h"

namespace tarvel::artgen {
namespace {

void U16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void U32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}
// Rows are padded to whole 32-bit words. For example, a 670-pixel row at 4 bits is 2680 bits, so
// (2680 + 31) / 32 = 84 words, or 336 bytes. A 16-pixel mask row at 1 bit takes 4 bytes.
std::size_t Stride(int width, int bitCount) { return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4; }

// Lays down the 40-byte info header field by field. The last field is the count of important
// colours, left at 0.
void InfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bitCount, std::uint32_t imageSize,
                std::uint32_t colours) {
    U32(out, 40);
    U32(out, static_cast<std::uint32_t>(width));
    U32(out, static_cast<std::uint32_t>(height));
    U16(out, 1);
    U16(out, static_cast<std::uint32_t>(bitCount));
    U32(out, 0);  // BI_RGB
    U32(out, imageSize);
    U32(out, 2835);  // 72 dpi
    U32(out, 2835);
    U32(out, colours);
    U32(out, 0);
}

// The two zero reserved words are written as one U32, which keeps this header at 14 bytes.
std::vector<std::uint8_t> FileHeader(std::uint32_t fileSize, std::uint32_t pixelOffset) {
    std::vector<std::uint8_t> out{'B', 'M'};
    U32(out, fileSize);
    U32(out, 0);
    U32(out, pixelOffset);
    return out;
}

// Rows bottom-up, as DIBs store them.
void Pixels(std::vector<std::uint8_t>& out, const QImage& image, int bitCount) {
    // Each row starts zeroed, so the padding bytes stay 0 and the 4-bit branch can OR nibbles into
    // place.
    const std::size_t stride = Stride(image.width(), bitCount);
    for (int y = image.height() - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < image.width(); ++x) {
            if (bitCount == 32 || bitCount == 24) {
                const QRgb c = image.pixel(x, y);
                // Pixels are stored blue, green, red, with alpha fourth only at 32 bits.
                const std::size_t at = static_cast<std::size_t>(x) * (bitCount / 8);
                row[at] = static_cast<std::uint8_t>(qBlue(c));
                row[at + 1] = static_cast<std::uint8_t>(qGreen(c));
                row[at + 2] = static_cast<std::uint8_t>(qRed(c));
                if (bitCount == 32) row[at + 3] = static_cast<std::uint8_t>(qAlpha(c));
            } else if (bitCount == 8) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(image.pixelIndex(x, y));
            } else {  // 4
                const auto index = static_cast<std::uint8_t>(image.pixelIndex(x, y) & 0x0F);
                // Even x goes to the high nibble. For example, indexes 3 at x 0 and 5 at x 1 pack
                // into 0x35.
                row[static_cast<std::size_t>(x) / 2] |= (x % 2 == 0) ? static_cast<std::uint8_t>(index << 4) : index;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

}  // namespace

std::vector<std::uint8_t> Bmp32(const QImage& source) {
    // Format_RGB32 carries alpha 255, which Pixels then writes as every pixel's fourth byte.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const auto imageSize = static_cast<std::uint32_t>(Stride(image.width(), 32) * image.height());
    // The pixels start right after the two headers, at 14 + 40 = 54.
    std::vector<std::uint8_t> out = FileHeader(54 + imageSize, 54);
    InfoHeader(out, image.width(), image.height(), 32, imageSize, 0);
    Pixels(out, image, 32);
    return out;
}

std::vector<std::uint8_t> BmpIndexed(const QImage& image, int bitCount) {
    // The table always gets the full 2^bitCount entries, padded with black, so 4 bits gives 16
    // entries and pixels at 54 + 64 = 118.
    const std::uint32_t colours = 1u << bitCount;
    const auto imageSize = static_cast<std::uint32_t>(Stride(image.width(), bitCount) * image.height());
    const std::uint32_t offset = 54 + 4 * colours;
    std::vector<std::uint8_t> out = FileHeader(offset + imageSize, offset);
    InfoHeader(out, image.width(), image.height(), bitCount, imageSize, colours);
    const QVector<QRgb> table = image.colorTable();
    for (std::uint32_t i = 0; i < colours; ++i) {
        const QRgb c = i < static_cast<std::uint32_t>(table.size()) ? table[static_cast<int>(i)] : qRgb(0, 0, 0);
        out.push_back(static_cast<std::uint8_t>(qBlue(c)));
        out.push_back(static_cast<std::uint8_t>(qGreen(c)));
        out.push_back(static_cast<std::uint8_t>(qRed(c)));
        out.push_back(0);
    }
    Pixels(out, image, bitCount);
    return out;
}

std::vector<std::uint8_t> Ico(const std::vector<IconEntry>& entries) {
    std::vector<std::vector<std::uint8_t>> images;
    for (const IconEntry& e : entries) {
        // ARGB32 exposes the real coverage that qAlpha reads below.
        QImage image = e.image.convertToFormat(QImage::Format_ARGB32);
        const int size = image.width();
        // The AND mask: 1 where the icon is transparent. 24-bit entries have no
        // alpha of their own, so their edge is cut at half coverage.
        std::vector<std::uint8_t> mask;
        const std::size_t maskStride = Stride(size, 1);
        // Mask rows are also stored bottom-up, matching the colour rows.
        for (int y = size - 1; y >= 0; --y) {
            std::vector<std::uint8_t> row(maskStride, 0);
            for (int x = 0; x < size; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                // With 24 bits, a pixel at alpha 127 is masked and blacked out, while one at 128
                // becomes fully opaque.
                const bool clear = e.bitCount == 32 ? alpha == 0 : alpha < 128;
                if (clear) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                if (e.bitCount == 24)
                    image.setPixel(x, y, clear ? qRgba(0, 0, 0, 0) : (image.pixel(x, y) | 0xFF000000u));
            }
            mask.insert(mask.end(), row.begin(), row.end());
        }
        const auto colourSize = static_cast<std::uint32_t>(Stride(size, e.bitCount) * size);
        std::vector<std::uint8_t> dib;
        // The height is doubled because the DIB holds the colour rows followed by the mask rows. A
        // 16 px 32-bit entry is 1024 colour bytes plus 64 mask bytes.
        InfoHeader(dib, size, size * 2, e.bitCount, colourSize + static_cast<std::uint32_t>(mask.size()), 0);
        // InfoHeader wrote a resolution; icon entries leave it zero.
        std::fill(dib.begin() + 24, dib.begin() + 32, 0);
        Pixels(dib, image, e.bitCount);
        dib.insert(dib.end(), mask.begin(), mask.end());
        images.push_back(std::move(dib));
    }
    std::vector<std::uint8_t> out;
    U16(out, 0);
    U16(out, 1);
    U16(out, static_cast<std::uint32_t>(entries.size()));
    // The images follow the 6-byte header and the 16-byte directory entries. Twelve entries put
    // the first image at 198.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int size = entries[i].image.width();
        // A 256-pixel width or height does not fit in a byte and is stored as 0.
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0);  // colour count
        out.push_back(0);
        U16(out, 1);
        U16(out, static_cast<std::uint32_t>(entries[i].bitCount));
        U32(out, static_cast<std::uint32_t>(images[i].size()));
        U32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace tarvel::artgen
