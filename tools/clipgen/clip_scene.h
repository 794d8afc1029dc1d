// The pictures of clip 140: a sheet of paper flies from a globe into a folder,
// which opens at the end, on a magenta background.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/clipgen/avi_writer.h"

namespace tarvel::clipgen {

inline constexpr int kSceneWidth = 272;
inline constexpr int kSceneHeight = 60;
inline constexpr int kSceneFrames = 31;

// 256 colours; entry 0 is the magenta background.
std::vector<Rgb> ScenePalette();

// Frame `index` (0 .. kSceneFrames - 1) as palette indices, top row first.
std::vector<std::uint8_t> DrawSceneFrame(int index);

}  // namespace tarvel::clipgen
