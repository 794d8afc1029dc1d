// Writes small AVI files with one 8-bit palettized video stream, either
// uncompressed or RLE8. Used by the clip generator and by the clip tests,
// which also ask for the unusual layouts the player must refuse.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvel::clipgen {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// Bottom-up rows, each padded to a multiple of four bytes (BI_RGB).
std::vector<std::uint8_t> EncodeUncompressed(std::span<const std::uint8_t> topDown, int width, int height);

// RLE8 (BI_RLE8). With an empty `previous`, every pixel is written (a key frame);
// otherwise only the pixels that differ from `previous` are written and the rest
// is skipped with delta and end-of-line codes, so a decoder that draws onto the
// previous frame gets `topDown`. Both images are top-down, width * height bytes.
std::vector<std::uint8_t> EncodeRle8(std::span<const std::uint8_t> topDown, std::span<const std::uint8_t> previous,
                                     int width, int height);

struct EncodedFrame {
    std::vector<std::uint8_t> data;
    bool keyFrame = true;
};

struct AviLayout {
    int width = 0;
    int height = 0;
    std::uint32_t microsecondsPerFrame = 66667;
    std::uint16_t bitCount = 8;
    std::uint32_t compression = 1;  // 0 BI_RGB, 1 BI_RLE8
    std::string handler = "mrle";   // four characters, or empty for zero
    std::vector<Rgb> palette;
    bool recLists = false;           // wrap each frame in LIST 'rec '
    bool index = true;               // write idx1
    bool audioStream = false;        // add a PCM sound stream with one chunk
    bool secondVideoStream = false;  // add a copy of the video stream
};

std::vector<std::uint8_t> WriteAvi(const AviLayout& layout, const std::vector<EncodedFrame>& frames);

}  // namespace tarvel::clipgen
