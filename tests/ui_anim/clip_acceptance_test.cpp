// Which files the animation control plays and which it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "clip_builder.h"
#include "platform/ui/anim/avi_clip.h"

namespace tarvel::anim_test {
namespace {

using File = std::vector<std::uint8_t>;

// Field offsets inside the chunks' data (the code and size take 8 bytes).
std::size_t Avih(const File& f) { return FindCode(f, "avih") + 8; }
std::size_t Strh(const File& f) { return FindCode(f, "strh") + 8; }
std::size_t Strf(const File& f) { return FindCode(f, "strf") + 8; }

// Compression 1 builds an RLE8 clip with handler mrle. Compression 0 builds an uncompressed one
// with handler "DIB ".
File Rle() { return TestClip(1); }
File Raw() { return TestClip(0); }

// The frames are encoded from the unchanged layout before change runs, so only the header fields
// written by WriteAvi differ from what the data needs.
File WithLayout(std::uint32_t compression, const std::function<void(clipgen::AviLayout&)>& change) {
    clipgen::AviLayout layout = TestLayout(24, 10, compression);
    const auto frames = Encode(layout, TestPictures(24, 10, 4));
    change(layout);
    return clipgen::WriteAvi(layout, frames);
}

// Takes the file by value, so each case patches its own copy.
File Patched(File f, const std::function<void(File&)>& change) {
    change(f);
    return f;
}

struct Case {
    std::string name;
    std::function<File()> make;
    bool accepted;
};

// Lets googletest print a parameter by its name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ClipAcceptance : public ::testing::TestWithParam<Case> {};

TEST_P(ClipAcceptance, AcceptsOnlyWhatThePlayerCanShow) {
    const File file = GetParam().make();
    const auto clip = ui::ParseAviClip(AsBytes(file));
    EXPECT_EQ(clip.has_value(), GetParam().accepted);
}

// Each file is built lazily by its make function inside the test. Patch offsets follow the
// standard AVI and BITMAPINFOHEADER layouts. In strf, +4 is width, +8 height, +14 bit count, +16
// compression and +32 colours used. In avih, +16 is total frames, +24 streams and +32/+36
// width/height. In strh, +32 is the stream length. File byte 8 starts the RIFF form type, and byte
// 4 holds the RIFF size.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipAcceptance,
    ::testing::Values(
        Case{"valid_rle8", Rle, true}, Case{"valid_uncompressed", Raw, true},
        Case{"rle8_in_rec_lists_without_index",
             [] {
                 return WithLayout(1, [](auto& l) {
                     l.recLists = true;
                     l.index = false;
                 });
             },
             true},
        Case{"handler_zero", [] { return WithLayout(1, [](auto& l) { l.handler.clear(); }); }, true},
        Case{"sound_stream", [] { return WithLayout(1, [](auto& l) { l.audioStream = true; }); }, false},
        Case{"two_video_streams", [] { return WithLayout(1, [](auto& l) { l.secondVideoStream = true; }); }, false},
        Case{"truncated", [] { return Patched(Rle(), [](File& f) { f.resize(f.size() - 10); }); }, false},
        Case{"bit_depth_4", [] { return Patched(Rle(), [](File& f) { f[Strf(f) + 14] = 4; }); }, false},
        Case{"bit_depth_24", [] { return Patched(Raw(), [](File& f) { f[Strf(f) + 14] = 24; }); }, false},
        Case{"rle4_compression", [] { return Patched(Rle(), [](File& f) { PutU32(f, Strf(f) + 16, 2); }); }, false},
        Case{"other_codec", [] { return WithLayout(1, [](auto& l) { l.handler = "cvid"; }); }, false},
        Case{"not_avi", [] { return Patched(Rle(), [](File& f) { f[8] = 'W'; }); }, false},
        Case{"riff_size_beyond_file", [] { return Patched(Rle(), [](File& f) { PutU32(f, 4, GetU32(f, 4) + 2); }); },
             false},
        Case{"movi_size_beyond_riff",
             [] {
                 return Patched(Rle(), [](File& f) {
                     // A LIST chunk's size sits just before its type code. Adding 64 pushes the
                     // end of movi past the end of the RIFF chunk.
                     const std::size_t movi = FindCode(f, "movi") - 4;
                     PutU32(f, movi, GetU32(f, movi) + 64);
                 });
             },
             false},
        Case{"more_frames_claimed", [] { return Patched(Rle(), [](File& f) { PutU32(f, Avih(f) + 16, 5); }); }, false},
        Case{"stream_length_lies", [] { return Patched(Rle(), [](File& f) { PutU32(f, Strh(f) + 32, 3); }); }, false},
        Case{"two_streams_claimed", [] { return Patched(Rle(), [](File& f) { PutU32(f, Avih(f) + 24, 2); }); }, false},
        Case{"header_width_differs", [] { return Patched(Rle(), [](File& f) { PutU32(f, Avih(f) + 32, 25); }); },
             false},
        Case{"width_beyond_limit",
             [] {
                 return Patched(Rle(), [](File& f) {
                     // Both headers get width 5000, so they still agree with each other and only
                     // the size limit can refuse the file.
                     PutU32(f, Avih(f) + 32, 5000);
                     PutU32(f, Strf(f) + 4, 5000);
                 });
             },
             false},
        Case{"negative_height",
             [] {
                 return Patched(Raw(), [](File& f) {
                     // Height is made -10 in both headers, so the two still match.
                     PutU32(f, Avih(f) + 36, static_cast<std::uint32_t>(-10));
                     PutU32(f, Strf(f) + 8, static_cast<std::uint32_t>(-10));
                 });
             },
             false},
        Case{"more_than_256_colours", [] { return Patched(Rle(), [](File& f) { PutU32(f, Strf(f) + 32, 257); }); },
             false},
        Case{"palette_shorter_than_claimed", [] { return Patched(Rle(), [](File& f) { PutU32(f, Strf(f) + 32, 0); }); },
             false},
        Case{"uncompressed_frame_short",
             [] {
                 clipgen::AviLayout layout = TestLayout(24, 10, 0);
                 auto frames = Encode(layout, TestPictures(24, 10, 2));
                 // A 24 by 10 frame is 240 bytes, since its rows are already a multiple of four.
                 // Four bytes short, frame 1 cannot fill the picture.
                 frames[1].data.resize(frames[1].data.size() - 4);
                 return clipgen::WriteAvi(layout, frames);
             },
             false},
        Case{"rle8_run_past_the_row",
             [] {
                 clipgen::AviLayout layout = TestLayout(24, 10, 1);
                 // The RLE8 run of 25 pixels of index 1 is one wider than the 24-pixel row, and 0,
                 // 1 ends the bitmap. The true flag is set as Encode sets it for a first frame.
                 std::vector<clipgen::EncodedFrame> frames{{{25, 1, 0, 1}, true}};
                 return clipgen::WriteAvi(layout, frames);
             },
             false},
        Case{"decoded_size_beyond_limit",
             [] {
                 // Five frames of 4096 x 4096, each two bytes of RLE8.
                 clipgen::AviLayout layout = TestLayout(4096, 4096, 1);
                 // The bytes 0, 1 end the bitmap at once. Each frame still decodes to 4096 * 4096
                 // = 16,777,216 bytes, 83,886,080 bytes for all five.
                 std::vector<clipgen::EncodedFrame> frames(5, {{0, 1}, true});
                 return clipgen::WriteAvi(layout, frames);
             },
             false},
        Case{"no_frames", [] { return clipgen::WriteAvi(TestLayout(24, 10, 1), {}); }, false}),
    [](const auto& testCase) { return testCase.param.name; });

// The uncompressed and RLE8 encodings must both yield the pictures as TestFrame drew them, row 0
// at the top. The transparent index is 0 because every test picture has background in its top-left
// corner.
TEST(ClipDecoding, FramesComeOutTopDownAsDrawn) {
    const auto pictures = TestPictures(24, 10, 4);
    for (std::uint32_t compression : {0u, 1u}) {
        const auto clip = ui::ParseAviClip(AsBytes(TestClip(compression)));
        ASSERT_TRUE(clip) << compression;
        EXPECT_EQ(clip->width, 24);
        EXPECT_EQ(clip->height, 10);
        EXPECT_EQ(clip->microsecondsPerFrame, 20000u);
        EXPECT_EQ(clip->paletteSize, 16);
        EXPECT_EQ(clip->palette[0], (ui::AviRgb{255, 0, 255}));
        EXPECT_EQ(clip->frames, pictures) << compression;
        EXPECT_EQ(clip->transparentIndex, 0);
    }
}

// The appended chunk has no data and a false flag. It still counts as a frame and copies frame 1.
TEST(ClipDecoding, EmptyChunkRepeatsTheFrameBefore) {
    clipgen::AviLayout layout = TestLayout(24, 10, 0);
    auto frames = Encode(layout, TestPictures(24, 10, 2));
    frames.push_back({{}, false});
    const auto clip = ui::ParseAviClip(AsBytes(clipgen::WriteAvi(layout, frames)));
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->frames.size(), 3u);
    EXPECT_EQ(clip->frames[2], clip->frames[1]);
}

// The picture is filled with 7. An uncompressed DIB stores rows bottom-up, so the 5 is written
// first. The expected 9 shows the index is taken after flipping to top-down.
TEST(ClipDecoding, TransparentIndexIsTheTopLeftPixelOfTheFirstFrame) {
    clipgen::AviLayout layout = TestLayout(8, 4, 0);
    Image picture(32, 7);
    picture[0] = 9;      // top left
    picture[3 * 8] = 5;  // bottom left, first in the file
    const auto clip = ui::ParseAviClip(AsBytes(clipgen::WriteAvi(layout, Encode(layout, {picture}))));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->transparentIndex, 9);
}

}  // namespace
}  // namespace tarvel::anim_test
