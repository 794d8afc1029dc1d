// Draws clip 140 and writes it as an RLE8 AVI:
//   make_clip <output.avi>
#include <cstdio>
#include <fstream>

#include "tools/clipgen/avi_writer.h"
#include "tools/clipgen/clip_scene.h"

int main(int argc, char** argv) {
    using namespace tarvel::clipgen;
    // Exit code 2 means wrong usage, 1 means the file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_clip <output.avi>\n");
        return 2;
    }
    AviLayout layout;
    layout.width = kSceneWidth;
    layout.height = kSceneHeight;
    layout.microsecondsPerFrame = 66667;
    layout.compression = 1;
    layout.handler = "mrle";
    layout.palette = ScenePalette();

    std::vector<EncodedFrame> frames;
    std::vector<std::uint8_t> previous;
    // Only frame 0 is encoded with an empty previous frame and so marked as a key frame; each
    // later frame holds just its changes from the one before it.
    for (int i = 0; i < kSceneFrames; ++i) {
        std::vector<std::uint8_t> frame = DrawSceneFrame(i);
        frames.push_back({EncodeRle8(frame, previous, kSceneWidth, kSceneHeight), previous.empty()});
        previous = std::move(frame);
    }
    const std::vector<std::uint8_t> avi = WriteAvi(layout, frames);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(avi.data()), static_cast<std::streamsize>(avi.size()));
    // The stream stays in a failed state, so this one check also catches a file that could not be
    // opened.
    if (!out) {
        std::fprintf(stderr, "make_clip: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes, %d frames\n", argv[1], avi.size(), kSceneFrames);
    return 0;
}
