// The animation clip decoder on arbitrary files, and the RLE8 frame decoder
// on the same bytes as frame data for a small image whose size the first two
// bytes give. A clip accepted is one the player can show as it stands.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/anim/avi_clip.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::ui;
    const std::span<const std::byte> bytes = std::as_bytes(std::span(data, size));
    if (const auto clip = ParseAviClip(bytes)) {
        FUZZ_CHECK(clip->width > 0 && clip->width <= kAviMaxDimension);
        FUZZ_CHECK(clip->height > 0 && clip->height <= kAviMaxDimension);
        FUZZ_CHECK(clip->paletteSize >= 0 && clip->paletteSize <= 256);
        FUZZ_CHECK(!clip->frames.empty());
        const std::size_t pixels = static_cast<std::size_t>(clip->width) * static_cast<std::size_t>(clip->height);
        FUZZ_CHECK(pixels * clip->frames.size() <= kAviMaxDecodedBytes);
        for (const auto& frame : clip->frames) FUZZ_CHECK(frame.size() == pixels);
        FUZZ_CHECK(clip->transparentIndex == clip->frames.front().front());
    }

    if (size >= 2) {
        const int width = 1 + data[0] % 64;
        const int height = 1 + data[1] % 64;
        std::vector<std::uint8_t> image(static_cast<std::size_t>(width * height), 7);
        DecodeRle8(bytes.subspan(2), width, height, image);
    }
    return 0;
}
