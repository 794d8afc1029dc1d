// Small clips for the tests, made with the generator's AVI writer, and the
// byte surgery that turns them into the files the player must refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tools/clipgen/avi_writer.h"

namespace tarvel::anim_test {

using Image = std::vector<std::uint8_t>;

// A top-down test picture: background `0` with a square of index 1 + frame
// at a position that moves with the frame number.
Image TestFrame(int width, int height, int frame);

// A layout with a 16-colour palette (entry 0 magenta) and the given size.
clipgen::AviLayout TestLayout(int width, int height, std::uint32_t compression);

// Encodes the pictures as the layout asks (RLE8 as key frame plus deltas).
std::vector<clipgen::EncodedFrame> Encode(const clipgen::AviLayout& layout, const std::vector<Image>& pictures);

std::vector<Image> TestPictures(int width, int height, int count);

// A valid clip: `count` frames of TestFrame.
std::vector<std::uint8_t> TestClip(std::uint32_t compression, int width = 24, int height = 10, int count = 4);

// Offset of the first occurrence of a four-character code; aborts the test
// program if it is missing.
std::size_t FindCode(const std::vector<std::uint8_t>& file, std::string_view code);
void PutU32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value);
std::uint32_t GetU32(const std::vector<std::uint8_t>& file, std::size_t at);

inline std::span<const std::byte> AsBytes(const std::vector<std::uint8_t>& v) { return std::as_bytes(std::span(v)); }

}  // namespace tarvel::anim_test
