// Decoding of the AVI clips the animation control plays: one video stream of
// 8-bit palettized frames, uncompressed (BI_RGB) or RLE8 (BI_RLE8), no sound.
// Anything else, and every malformed file, is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvel::ui {

struct AviRgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const AviRgb&, const AviRgb&) = default;
};

struct AviClip {
    int width = 0;
    int height = 0;
    std::uint32_t microsecondsPerFrame = 0;
    // Entries past the clip's own colour count are black.
    std::array<AviRgb, 256> palette{};
    int paletteSize = 0;
    // One palette index per pixel, width * height bytes each, top row first.
    std::vector<std::vector<std::uint8_t>> frames;
    // The clip's background: the index of the first frame's top-left pixel. A
    // transparent animation control leaves every pixel of that colour unpainted.
    std::uint8_t transparentIndex = 0;

    AviRgb transparentColour() const { return palette[transparentIndex]; }
};

// Limits on what a clip may ask the player to hold.
inline constexpr int kAviMaxDimension = 4096;
inline constexpr std::size_t kAviMaxDecodedBytes = 64u << 20;

std::optional<AviClip> ParseAviClip(std::span<const std::byte> file);

// Decodes one RLE8 frame onto `image` (top-down, width * height bytes), which
// holds the previous frame: pixels the data skips keep their value. Returns
// false for data that runs past a row or the image or ends inside a code.
bool DecodeRle8(std::span<const std::byte> data, int width, int height, std::span<std::uint8_t> image);

}  // namespace tarvel::ui
