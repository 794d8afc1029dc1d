// RLE8 codes drawn onto a 4 x 3 picture that holds 9 everywhere before.
#include <gtest/gtest.h>

#include <string>

#include "clip_builder.h"
#include "platform/ui/anim/avi_clip.h"

namespace tarvel::anim_test {
namespace {

// One table row holds the bytes given to DecodeRle8, whether it must accept them, and the expected
// 4 x 3 picture. picture is only checked for accepted data, so rows that must be refused leave it
// empty.
struct Rle8Case {
    std::string name;
    std::vector<std::uint8_t> data;
    bool ok;
    std::string picture;  // top row first, one digit per pixel; checked when ok
};

// gtest uses this to print a failing parameter by its case name.
void PrintTo(const Rle8Case& c, std::ostream* os) { *os << c.name; }

class Rle8Decode : public ::testing::TestWithParam<Rle8Case> {};

TEST_P(Rle8Decode, DrawsOrRefuses) {
    const Rle8Case& c = GetParam();
    // Every pixel starts as 9, a value no case draws, so any pixel the codes leave alone shows as
    // 9 in the picture string.
    std::vector<std::uint8_t> image(12, 9);
    // Decoding starts on the bottom row, which is the last four characters of picture. In
    // encoded_run_fills_the_bottom_row, 3,5 paints 5559 there and 0,1 ends the bitmap.
    const bool ok = ui::DecodeRle8(AsBytes(c.data), 4, 3, image);
    ASSERT_EQ(ok, c.ok);
    if (!ok) return;
    std::string drawn;
    // Each pixel becomes one digit, and every value used here is 0 to 9.
    for (std::uint8_t p : image) drawn += static_cast<char>('0' + p);
    EXPECT_EQ(drawn, c.picture);
}

// In end_of_line_moves_up, 1,1 is painted on the bottom row, and each 0,0 goes up a row back to x
// 0. In delta_skips_right_and_up, 0,2,1,2 moves the pen from (0,0) to (1,2). Bytes after 0,1 are
// ignored, as with 1,4 in end_of_bitmap_ends_the_frame. Three end-of-lines are accepted when
// nothing is drawn, and four are refused. Widths add up across codes, so 3 then 2 pixels exceed 4.
// Codes cut short by the data end are refused.
INSTANTIATE_TEST_SUITE_P(Table, Rle8Decode,
                         ::testing::Values(Rle8Case{"encoded_run_fills_the_bottom_row",
                                                    {3, 5, 0, 1},
                                                    true,
                                                    "9999"
                                                    "9999"
                                                    "5559"},
                                           Rle8Case{"absolute_mode_skips_its_pad_byte",
                                                    {0, 3, 1, 2, 3, 0, 1, 7, 0, 1},
                                                    true,
                                                    "9999"
                                                    "9999"
                                                    "1237"},
                                           Rle8Case{"absolute_mode_even_length_has_no_pad",
                                                    {0, 4, 1, 2, 3, 4, 0, 1},
                                                    true,
                                                    "9999"
                                                    "9999"
                                                    "1234"},
                                           Rle8Case{"end_of_line_moves_up",
                                                    {2, 1, 0, 0, 1, 2, 0, 0, 4, 3, 0, 1},
                                                    true,
                                                    "3333"
                                                    "2999"
                                                    "1199"},
                                           Rle8Case{"delta_skips_right_and_up",
                                                    {0, 2, 1, 2, 1, 4, 0, 1},
                                                    true,
                                                    "9499"
                                                    "9999"
                                                    "9999"},
                                           Rle8Case{"end_of_bitmap_ends_the_frame",
                                                    {1, 3, 0, 1, 1, 4},
                                                    true,
                                                    "9999"
                                                    "9999"
                                                    "3999"},
                                           Rle8Case{"end_of_data_without_end_of_bitmap",
                                                    {1, 3},
                                                    true,
                                                    "9999"
                                                    "9999"
                                                    "3999"},
                                           Rle8Case{"empty_data_changes_nothing",
                                                    {},
                                                    true,
                                                    "9999"
                                                    "9999"
                                                    "9999"},
                                           Rle8Case{"end_of_line_after_the_top_row",
                                                    {0, 0, 0, 0, 0, 0, 0, 1},
                                                    true,
                                                    "9999"
                                                    "9999"
                                                    "9999"},
                                           Rle8Case{"run_past_the_row", {5, 1, 0, 1}, false, ""},
                                           Rle8Case{"run_after_pixels_past_the_row", {3, 1, 2, 1, 0, 1}, false, ""},
                                           Rle8Case{"absolute_past_the_row", {0, 5, 1, 2, 3, 4, 5, 0}, false, ""},
                                           Rle8Case{"absolute_beyond_the_data", {0, 4, 1, 2}, false, ""},
                                           Rle8Case{"delta_past_the_row", {0, 2, 5, 0}, false, ""},
                                           Rle8Case{"delta_past_the_top", {0, 2, 0, 4}, false, ""},
                                           Rle8Case{"pixels_above_the_top", {0, 2, 0, 3, 1, 1}, false, ""},
                                           Rle8Case{"end_of_line_beyond_the_top", {0, 0, 0, 0, 0, 0, 0, 0}, false, ""},
                                           Rle8Case{"lone_byte", {0}, false, ""},
                                           Rle8Case{"delta_cut_short", {0, 2, 1}, false, ""}),
                         [](const auto& testCase) { return testCase.param.name; });

// Frame 0 has no previous picture and encodes as a key frame. Frames 1 to 4 are deltas against the
// frame before. The 300-pixel width is wider than a single 255-pixel code can cover.
TEST(Rle8RoundTrip, DeltaFramesRebuildEachPicture) {
    // The generator's encoder against the player's decoder, over pictures that
    // need runs, literals, skips within a row and skips over whole rows.
    const int width = 300;
    const int height = 40;
    std::vector<Image> pictures;
    // picture is changed in place frame after frame, so each frame keeps the previous frame's
    // changes.
    Image picture(static_cast<std::size_t>(width) * height, 0);
    for (int f = 0; f < 5; ++f) {
        // The step grows 7, 20, 33, 46, 59. Frame 1, for example, writes 31, 32 or 33 depending on
        // i % 3.
        for (std::size_t i = 0; i < picture.size(); i += static_cast<std::size_t>(7 + f * 13)) {
            picture[i] = static_cast<std::uint8_t>(f * 31 + i % 3);
        }
        pictures.push_back(picture);
    }
    // The decoder draws onto image in place, so each delta frame relies on image still holding the
    // previous decoded picture.
    std::vector<std::uint8_t> image(picture.size(), 0);
    // previous starts empty, which makes the first frame a key frame. Afterwards it views the
    // pictures element just checked, which stays valid because pictures is not changed inside the
    // loop.
    std::span<const std::uint8_t> previous;
    for (const Image& p : pictures) {
        const auto data = clipgen::EncodeRle8(p, previous, width, height);
        ASSERT_TRUE(ui::DecodeRle8(AsBytes(data), width, height, image));
        EXPECT_EQ(image, p);
        previous = p;
    }
}

}  // namespace
}  // namespace tarvel::anim_test
