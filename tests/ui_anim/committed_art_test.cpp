// The committed clip, bitmaps and icon are what the dialogs expect of them.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <map>
#include <set>

#include "clip_builder.h"
#include "platform/ui/anim/avi_clip.h"

namespace tarvel::anim_test {
namespace {

// Returns an empty vector if the file cannot be opened, which is why the tests assert that it is
// not empty.
std::vector<std::uint8_t> ReadResource(const char* relative) {
    QFile file(QString(TARVEL_SOURCE_DIR "/res/") + relative);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

std::uint16_t GetU16(const std::vector<std::uint8_t>& f, std::size_t at) {
    return static_cast<std::uint16_t>(f.at(at) | f.at(at + 1) << 8);
}

TEST(CommittedArt, Clip140) {
    const auto file = ReadResource("avi/140.avi");
    ASSERT_FALSE(file.empty());
    const auto clip = ui::ParseAviClip(AsBytes(file));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->width, 272);
    EXPECT_EQ(clip->height, 60);
    EXPECT_EQ(clip->frames.size(), 31u);
    // 66667 microseconds per frame is about 15 frames per second.
    EXPECT_EQ(clip->microsecondsPerFrame, 66667u);
    EXPECT_EQ(clip->paletteSize, 256);
    EXPECT_EQ(clip->transparentColour(), (ui::AviRgb{255, 0, 255}));
    const std::size_t strh = FindCode(file, "strh") + 8;
    // Bytes 4 to 8 of the stream header are its handler code.
    EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(strh) + 4,
                          file.begin() + static_cast<std::ptrdiff_t>(strh) + 8),
              "mrle");
    EXPECT_EQ(GetU32(file, FindCode(file, "strf") + 8 + 16), 1u);  // BI_RLE8
    // The corners are background in every frame, so the whole clip keys out.
    for (const auto& frame : clip->frames) {
        // In a top-down frame, front() is the top-left pixel and back() is the bottom-right one.
        EXPECT_EQ(frame.front(), clip->transparentIndex);
        EXPECT_EQ(frame.back(), clip->transparentIndex);
    }
    EXPECT_NE(clip->frames.front(), clip->frames.back());  // it does move
}

struct BitmapCase {
    const char* path;
    int width;
    int height;
    int bitCount;
};

TEST(CommittedArt, BitmapsHaveTheirSizesAndDepths) {
    for (const BitmapCase& c : {BitmapCase{"bitmap/129.bmp", 200, 230, 32}, BitmapCase{"bitmap/131.bmp", 93, 20, 8},
                                BitmapCase{"bitmap/132.bmp", 670, 29, 4}}) {
        const auto file = ReadResource(c.path);
        // 54 bytes is the 14-byte file header plus the 40-byte BITMAPINFOHEADER. Offset 28 is that
        // header's bit count.
        ASSERT_GE(file.size(), 54u) << c.path;
        EXPECT_EQ(GetU16(file, 28), c.bitCount) << c.path;
        const QImage image(QString(TARVEL_SOURCE_DIR "/res/") + c.path);
        ASSERT_FALSE(image.isNull()) << c.path;
        EXPECT_EQ(image.size(), QSize(c.width, c.height)) << c.path;
    }
}

TEST(CommittedArt, FooterStripIsGreyWithAWhiteTopLine) {
    const QImage strip(TARVEL_SOURCE_DIR "/res/bitmap/132.bmp");
    ASSERT_FALSE(strip.isNull());
    // 669 is the last column of the 670-pixel strip, and 28 is its last row.
    for (int x : {0, 300, 669}) {
        EXPECT_EQ(strip.pixel(x, 0), qRgb(255, 255, 255));
        for (int y : {1, 14, 28}) EXPECT_EQ(strip.pixel(x, y), qRgb(214, 214, 214));
    }
}

TEST(CommittedArt, IconGroupHasEverySizeInBothDepths) {
    const auto file = ReadResource("icon/141.ico");
    ASSERT_GE(file.size(), 6u);
    // An ICO file starts with a 6-byte directory whose image count is at offset 4.
    const int count = GetU16(file, 4);
    std::set<std::pair<int, int>> entries;
    for (int i = 0; i < count; ++i) {
        // Each directory entry is 16 bytes. Its byte 0 is the width and its 16-bit field at 6 is
        // the bit count.
        const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
        entries.insert({file.at(at), GetU16(file, at + 6)});
    }
    std::set<std::pair<int, int>> expected;
    for (int size : {16, 32, 48, 64, 72, 128}) {
        expected.insert({size, 32});
        expected.insert({size, 24});
    }
    // Six sizes in two depths make twelve entries.
    EXPECT_EQ(count, 12);
    EXPECT_EQ(entries, expected);

    QImageReader reader(TARVEL_SOURCE_DIR "/res/icon/141.ico");
    // Qt must be able to read all twelve images, not just the directory.
    ASSERT_EQ(reader.imageCount(), 12);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        EXPECT_FALSE(reader.read().isNull()) << i;
    }
    const QIcon icon(TARVEL_SOURCE_DIR "/res/icon/141.ico");
    const QImage small = icon.pixmap(16).toImage();
    EXPECT_EQ(small.size(), QSize(16, 16));
    // A pixmap is requested at 16, and its top-left corner must come out fully transparent.
    EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);  // the corner is see-through
}

}  // namespace
}  // namespace tarvel::anim_test
