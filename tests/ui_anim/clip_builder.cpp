/*
 * Builds small synthetic AVI clips and patches their bytes for the animation tests. TestFrame
 * draws a top-down indexed picture, and TestLayout describes a 16-colour clip with 20 ms frames.
 * Encode turns pictures into frame chunks for the generator's WriteAvi, and TestClip chains all of
 * these. FindCode, PutU32 and GetU32 then locate and rewrite little-endian fields in the finished
 * file, which the acceptance tests use to damage valid clips.
 */
#include "clip_builder.h"

#include <algorithm>
#include <cstdlib>

namespace tarvel::anim_test {

Image TestFrame(int width, int height, int frame) {
    Image image(static_cast<std::size_t>(width) * height, 0);
    // The square moves 3 pixels per frame and wraps modulo width - 4. For width 24 and frame 3,
    // that gives left = 9 % 20 = 9. The max keeps the modulus at 1 or more for widths of 4 or
    // less.
    const int left = (frame * 3) % std::max(1, width - 4);
    for (int y = 2; y < std::min(height, 6); ++y) {
        for (int x = left; x < std::min(width, left + 4); ++x) {
            // 1 + frame % 15 keeps the square within palette entries 1 to 15, never the background
            // 0.
            image[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(1 + frame % 15);
        }
    }
    // A literal stretch so that the encoder also uses absolute mode.
    for (int x = 0; x < std::min(width, 7); ++x)
        image[static_cast<std::size_t>(height - 1) * width + x] = static_cast<std::uint8_t>(x % 5 + 1);
    return image;
}

clipgen::AviLayout TestLayout(int width, int height, std::uint32_t compression) {
    clipgen::AviLayout layout;
    layout.width = width;
    layout.height = height;
    layout.microsecondsPerFrame = 20000;
    layout.compression = compression;
    // The handler code must agree with the compression, or the acceptance test's other_codec case
    // would refuse the clip.
    layout.handler = compression == 1 ? "mrle" : "DIB ";
    layout.palette.push_back({255, 0, 255});
    for (int i = 1; i < 16; ++i) {
        // Entry i is (16 * i, 255 - 16 * i, 40), for example (16, 239, 40) for i = 1. All differ
        // from the magenta background.
        layout.palette.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16), 40});
    }
    return layout;
}

std::vector<clipgen::EncodedFrame> Encode(const clipgen::AviLayout& layout, const std::vector<Image>& pictures) {
    std::vector<clipgen::EncodedFrame> frames;
    const Image* previous = nullptr;
    for (const Image& picture : pictures) {
        if (layout.compression == 1) {
            std::span<const std::uint8_t> before;
            if (previous != nullptr) before = *previous;
            // Only the first RLE8 picture is coded on its own and flagged as a key frame. Each
            // later one is coded against the picture before it.
            frames.push_back({clipgen::EncodeRle8(picture, before, layout.width, layout.height), previous == nullptr});
        } else {
            // Uncompressed pictures never depend on each other, so each is flagged the same as a
            // key frame.
            frames.push_back({clipgen::EncodeUncompressed(picture, layout.width, layout.height), true});
        }
        previous = &picture;
    }
    return frames;
}

std::vector<Image> TestPictures(int width, int height, int count) {
    std::vector<Image> pictures;
    for (int i = 0; i < count; ++i) pictures.push_back(TestFrame(width, height, i));
    return pictures;
}

std::vector<std::uint8_t> TestClip(std::uint32_t compression, int width, int height, int count) {
    const clipgen::AviLayout layout = TestLayout(width, height, compression);
    return clipgen::WriteAvi(layout, Encode(layout, TestPictures(width, height, count)));
}

std::size_t FindCode(const std::vector<std::uint8_t>& file, std::string_view code) {
    const auto it = std::search(file.begin(), file.end(), code.begin(), code.end());
    // Aborting stops the whole test program. The search returns the first match anywhere in the
    // bytes.
    if (it == file.end()) std::abort();
    return static_cast<std::size_t>(it - file.begin());
}

void PutU32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    // Writes little-endian. at() throws std::out_of_range if the four bytes run past the end.
    for (int i = 0; i < 4; ++i) file.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::vector<std::uint8_t>& file, std::size_t at) {
    // The last byte is widened to uint32 before the 24-bit shift, so a value of 0x80 or more does
    // not shift into an int's sign bit.
    return file.at(at) | file.at(at + 1) << 8 | file.at(at + 2) << 16 | std::uint32_t{file.at(at + 3)} << 24;
}

}  // namespace tarvel::anim_test
