// Damaged clips: the decoder must refuse or decode them, never read or write
// out of bounds (the sanitized build checks that).
#include <gtest/gtest.h>

#include <random>

#include "clip_builder.h"
#include "platform/ui/anim/avi_clip.h"

namespace tarvel::anim_test {
namespace {

// A refused clip passes. An accepted one must have frames, each width * height bytes. Its
// transparent index must equal the first byte of the first frame, its top-left pixel.
void ExpectSane(const std::optional<ui::AviClip>& clip) {
    if (!clip) return;
    ASSERT_FALSE(clip->frames.empty());
    for (const auto& frame : clip->frames) {
        ASSERT_EQ(frame.size(), static_cast<std::size_t>(clip->width) * clip->height);
    }
    EXPECT_EQ(clip->transparentIndex, clip->frames.front().front());
}

// Every strict prefix of each 12 by 6, three-frame clip is tried, including the empty one.
TEST(ClipMutation, EveryTruncationIsRefused) {
    for (std::uint32_t compression : {0u, 1u}) {
        const auto file = TestClip(compression, 12, 6, 3);
        for (std::size_t length = 0; length < file.size(); ++length) {
            std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_FALSE(ui::ParseAviClip(AsBytes(cut))) << "length " << length;
        }
    }
}

// Flips each of the 8 bits of every byte one at a time. The parser may accept or refuse each
// result, as long as whatever it returns is consistent.
TEST(ClipMutation, EverySingleBitFlipParsesSafely) {
    for (std::uint32_t compression : {0u, 1u}) {
        const auto file = TestClip(compression, 12, 6, 3);
        for (std::size_t at = 0; at < file.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                auto flipped = file;
                flipped[at] ^= static_cast<std::uint8_t>(1u << bit);
                ExpectSane(ui::ParseAviClip(AsBytes(flipped)));
            }
        }
    }
}

TEST(ClipMutation, RandomDamageParsesSafely) {
    // The fixed seed makes all 3000 rounds repeat exactly.
    std::mt19937 random(140);
    const auto file = TestClip(1, 40, 12, 6);
    for (int round = 0; round < 3000; ++round) {
        auto damaged = file;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 3) {
            case 0: damaged[at] = static_cast<std::uint8_t>(random()); break;
            case 1: damaged[at] = 0xFF; break;
            // Truncates at the chosen offset, but keeps at least one byte so later random() % size
            // never divides by zero.
            default: damaged.resize(std::max<std::size_t>(at, 1)); break;
            }
        }
        ExpectSane(ui::ParseAviClip(AsBytes(damaged)));
    }
}

TEST(ClipMutation, RandomRle8DataDecodesInBounds) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> data(random() % 64);
        // About a quarter of the bytes are 0 to 2, so RLE8 escape sequences (0 followed by 0, 1 or
        // 2) come up often. All values stay small so runs and offsets land near the 5 by 4 buffer.
        for (auto& b : data) b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 3 : random() % 12);
        std::vector<std::uint8_t> image(5 * 4);
        // The 20-byte buffer has room for exactly 5 * 4 pixels.
        ui::DecodeRle8(AsBytes(data), 5, 4, image);
    }
}

}  // namespace
}  // namespace tarvel::anim_test
