/*
 * Parses an in-memory RIFF AVI file into an AviClip of fully decoded 8-bit indexed frames and
 * refuses anything outside a narrow shape. SplitChunks cuts a byte range into RIFF chunks.
 * ParseAviClip finds the hdrl and movi lists, ReadStream takes out the main header with the single
 * stream's header and format, and CollectFrames gathers the video chunks. Each frame is decoded
 * into one shared image buffer, by DecodeRle8 or by copying uncompressed bottom-up rows, and a
 * copy of the buffer is kept for each frame, so empty and partial chunks build on the frame
 * before.
 */
#include "platform/ui/anim/avi_clip.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tarvel::ui {
namespace {

using Bytes = std::span<const std::byte>;

// Little-endian, as RIFF stores numbers; every caller has already checked that the four bytes
// exist.
std::uint32_t U32(Bytes b, std::size_t at) {
    return std::to_integer<std::uint32_t>(b[at]) | std::to_integer<std::uint32_t>(b[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(b[at + 2]) << 16 | std::to_integer<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) | std::to_integer<unsigned>(b[at + 1]) << 8);
}
std::int32_t I32(Bytes b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

// Compares four bytes with the first four characters of `code`.
bool IsCode(Bytes b, std::size_t at, std::string_view code) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::to_integer<char>(b[at + i]) != code[i]) return false;
    }
    return true;
}

struct Chunk {
    Bytes id;    // four bytes
    Bytes data;  // the chunk's contents, without padding
    bool is(std::string_view code) const { return IsCode(id, 0, code); }
    // A LIST chunk of the given type; its children follow the type code.
    bool isList(std::string_view type) const { return is("LIST") && data.size() >= 4 && IsCode(data, 0, type); }
    Bytes listBody() const { return data.subspan(4); }
};

// Splits a run of chunks. Fails when a chunk claims more bytes than its
// container holds; a missing pad byte after the last chunk is tolerated.
bool SplitChunks(Bytes body, std::vector<Chunk>& out) {
    std::size_t at = 0;
    while (at < body.size()) {
        // Fewer than 8 bytes can't hold an id and a size.
        if (body.size() - at < 8) return false;
        const std::uint32_t size = U32(body, at + 4);
        // Compared against what is left after the 8-byte header, so a size near 4 GiB can't
        // overflow a sum. With 20 bytes left, a size of 12 fits and 13 is refused.
        if (size > body.size() - at - 8) return false;
        out.push_back({body.subspan(at, 4), body.subspan(at + 8, size)});
        // An odd size is followed by one pad byte, so a chunk of size 5 moves `at` by 14; when
        // that passes the end the loop simply stops.
        at += 8 + std::size_t{size} + (size & 1u);
    }
    return true;
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;

bool HandlerAccepted(Bytes strh) {
    // A handler code of all zero bytes is accepted.
    if (U32(strh, 4) == 0) return true;
    for (std::string_view h : {"mrle", "MRLE", "RLE ", "rle ", "DIB ", "dib "}) {
        if (IsCode(strh, 4, h)) return true;
    }
    return false;
}

struct StreamFormat {
    Bytes strh;
    Bytes strf;
};

// Reads the stream list; exactly one stream, and it is video.
std::optional<StreamFormat> ReadStream(Bytes hdrlBody, Bytes& avih) {
    std::vector<Chunk> chunks;
    if (!SplitChunks(hdrlBody, chunks)) return std::nullopt;
    std::optional<StreamFormat> stream;
    int streams = 0;
    bool haveAvih = false;
    for (const Chunk& c : chunks) {
        if (c.is("avih")) {
            // A second avih is refused, and so is one shorter than 56 bytes.
            if (haveAvih || c.data.size() < 56) return std::nullopt;
            haveAvih = true;
            avih = c.data;
        } else if (c.isList("strl")) {
            // A second strl would be a second stream.
            if (++streams > 1) return std::nullopt;
            std::vector<Chunk> parts;
            if (!SplitChunks(c.listBody(), parts)) return std::nullopt;
            StreamFormat format;
            for (const Chunk& p : parts) {
                // The first strh and strf are taken, a repeat of either refuses the file, and
                // other chunks in the list are skipped.
                if (p.is("strh") && format.strh.empty()) {
                    format.strh = p.data;
                } else if (p.is("strf") && format.strf.empty()) {
                    format.strf = p.data;
                } else if (p.is("strh") || p.is("strf")) {
                    return std::nullopt;
                }
            }
            // These minimum sizes cover every field read later from strh and strf.
            if (format.strh.size() < 48 || format.strf.size() < 40) return std::nullopt;
            stream = format;
        }
    }
    if (!haveAvih || !stream) return std::nullopt;
    return stream;
}

bool CollectFrames(Bytes body, int depth, std::vector<Bytes>& frames) {
    std::vector<Chunk> chunks;
    if (!SplitChunks(body, chunks)) return false;
    for (const Chunk& c : chunks) {
        // Only stream 0's uncompressed (db) and compressed (dc) chunks are frames.
        if (c.is("00db") || c.is("00dc")) {
            frames.push_back(c.data);
        } else if (c.isList("rec ") && depth == 0) {
            if (!CollectFrames(c.listBody(), depth + 1, frames)) return false;
        } else if (!c.is("JUNK")) {
            return false;  // sound, palette changes, other streams, index chunks
        }
    }
    return true;
}

}  // namespace

bool DecodeRle8(std::span<const std::byte> data, int width, int height, std::span<std::uint8_t> image) {
    // image holds exactly one byte per pixel with no row padding.
    if (width <= 0 || height <= 0 || image.size() != static_cast<std::size_t>(width) * height) return false;
    const std::size_t n = data.size();
    std::size_t i = 0;
    int x = 0;
    int y = 0;  // counted from the bottom row, as the data is
    // Gives where a run of `count` pixels starts in the top-down image, or nullptr when the run
    // would leave the row or the picture; y 0 maps to the last image row.
    auto target = [&](int count) -> std::uint8_t* {
        if (y >= height || count > width - x) return nullptr;
        return image.data() + static_cast<std::size_t>(height - 1 - y) * width + x;
    };
    while (i < n) {
        if (n - i < 2) return false;
        const auto first = std::to_integer<int>(data[i]);
        const auto second = std::to_integer<int>(data[i + 1]);
        i += 2;
        // An encoded run: `first` copies of colour `second`, so 03 07 writes three pixels of index
        // 7.
        if (first > 0) {
            std::uint8_t* p = target(first);
            if (p == nullptr) return false;
            std::memset(p, second, static_cast<std::size_t>(first));
            x += first;
            continue;
        }
        switch (second) {
        case 0:  // end of line
            x = 0;
            // y may reach height, one past the top row; any pixel written after that fails in
            // target.
            if (++y > height) return false;
            break;
        case 1:  // end of bitmap
            return true;
        case 2: {  // delta
            if (n - i < 2) return false;
            // Moves right and up by the next two unsigned bytes. Landing on x == width or y ==
            // height passes this check, but nothing can be written there.
            x += std::to_integer<int>(data[i]);
            y += std::to_integer<int>(data[i + 1]);
            i += 2;
            if (x > width || y > height) return false;
            break;
        }
        // second is 3 to 255 here: that many literal indexes follow, then a pad byte when the
        // count is odd, as in 00 03 a b c 00.
        default: {  // absolute run, padded to an even length
            const int count = second;
            if (n - i < static_cast<std::size_t>(count)) return false;
            std::uint8_t* p = target(count);
            if (p == nullptr) return false;
            std::memcpy(p, data.data() + i, static_cast<std::size_t>(count));
            x += count;
            i += static_cast<std::size_t>(count) + (count & 1);
            // A missing final pad byte is tolerated by stopping at the end of the data.
            i = std::min(i, n);
            break;
        }
        }
    }
    // Data that ends without an end-of-bitmap code still counts as decoded.
    return true;
}

std::optional<AviClip> ParseAviClip(std::span<const std::byte> file) {
    if (file.size() < 12 || !IsCode(file, 0, "RIFF") || !IsCode(file, 8, "AVI ")) return std::nullopt;
    const std::uint32_t riffSize = U32(file, 4);
    // riffSize counts the form type and the chunks after it, so it must be at least 4 and fit in
    // the file after the 8-byte header; bytes beyond it are ignored.
    if (riffSize < 4 || riffSize > file.size() - 8) return std::nullopt;

    std::vector<Chunk> top;
    if (!SplitChunks(file.subspan(12, riffSize - 4), top)) return std::nullopt;
    const Chunk* hdrl = nullptr;
    const Chunk* movi = nullptr;
    for (const Chunk& c : top) {
        if (c.isList("hdrl")) {
            // hdrl must come once and first; movi once, after it.
            if (hdrl != nullptr || movi != nullptr) return std::nullopt;
            hdrl = &c;
        } else if (c.isList("movi")) {
            if (movi != nullptr || hdrl == nullptr) return std::nullopt;
            movi = &c;
        }
    }
    if (hdrl == nullptr || movi == nullptr) return std::nullopt;

    Bytes avih;
    const auto stream = ReadStream(hdrl->listBody(), avih);
    if (!stream) return std::nullopt;
    const Bytes strh = stream->strh;
    const Bytes strf = stream->strf;
    // The stream must be video ("vids") with a handler that HandlerAccepted allows.
    if (!IsCode(strh, 0, "vids") || !HandlerAccepted(strh)) return std::nullopt;
    if (U32(avih, 24) != 1) return std::nullopt;  // dwStreams

    const std::uint32_t headerSize = U32(strf, 0);
    const std::int32_t width = I32(strf, 4);
    const std::int32_t height = I32(strf, 8);
    const std::uint16_t planes = U16(strf, 12);
    const std::uint16_t bitCount = U16(strf, 14);
    const std::uint32_t compression = U32(strf, 16);
    std::uint32_t colours = U32(strf, 32);
    // headerSize is where the palette starts in strf, with `colours` entries of four bytes each
    // after it.
    if (headerSize < 40 || headerSize > strf.size()) return std::nullopt;
    if (width < 1 || width > kAviMaxDimension || height < 1 || height > kAviMaxDimension) return std::nullopt;
    if (planes != 1 || bitCount != 8 || (compression != kBiRgb && compression != kBiRle8)) return std::nullopt;
    // A colour count of 0 means a full 256-entry palette.
    if (colours == 0) colours = 256;
    // With headerSize 40, a 1064-byte strf holds 256 entries; at 1063 bytes only 255 fit, and a
    // count of 256 is refused.
    if (colours > 256 || (strf.size() - headerSize) / 4 < colours) return std::nullopt;
    // The main header's width and height must match the bitmap's.
    if (U32(avih, 32) != static_cast<std::uint32_t>(width) || U32(avih, 36) != static_cast<std::uint32_t>(height)) {
        return std::nullopt;
    }

    AviClip clip;
    clip.width = width;
    clip.height = height;
    clip.paletteSize = static_cast<int>(colours);
    for (std::uint32_t c = 0; c < colours; ++c) {
        const std::size_t at = headerSize + 4 * std::size_t{c};
        // Entries are stored as blue, green, red and an unused byte, and are taken in r, g, b
        // order.
        clip.palette[c] = {std::to_integer<std::uint8_t>(strf[at + 2]), std::to_integer<std::uint8_t>(strf[at + 1]),
                           std::to_integer<std::uint8_t>(strf[at])};
    }
    clip.microsecondsPerFrame = U32(avih, 0);
    // With no frame time in the main header it comes from scale and rate: scale 1 and rate 15 give
    // 66666 µs.
    if (clip.microsecondsPerFrame == 0) {
        const std::uint32_t scale = U32(strh, 20);
        const std::uint32_t rate = U32(strh, 24);
        if (rate == 0) return std::nullopt;
        const std::uint64_t us = std::uint64_t{scale} * 1000000 / rate;
        if (us == 0 || us > 0xFFFFFFFFu) return std::nullopt;
        clip.microsecondsPerFrame = static_cast<std::uint32_t>(us);
    }

    std::vector<Bytes> chunks;
    if (!CollectFrames(movi->listBody(), 0, chunks) || chunks.empty()) return std::nullopt;
    // Both the main header's frame count and the stream length must equal the number of chunks
    // found.
    if (U32(avih, 16) != chunks.size() || U32(strh, 32) != chunks.size()) return std::nullopt;

    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Caps the memory of all decoded frames together, because each frame keeps its own full copy.
    if (pixels * chunks.size() > kAviMaxDecodedBytes) return std::nullopt;
    // Uncompressed rows are padded to a multiple of 4 bytes, so a width of 10 gives a stride of
    // 12.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    // Starts as all index 0, so pixels the first RLE frame skips stay 0.
    std::vector<std::uint8_t> image(pixels, 0);
    clip.frames.reserve(chunks.size());
    for (const Bytes data : chunks) {
        if (!data.empty()) {  // an empty chunk repeats the frame before
            if (compression == kBiRle8) {
                if (!DecodeRle8(data, width, height, image)) return std::nullopt;
            } else {
                if (data.size() != stride * static_cast<std::size_t>(height)) return std::nullopt;
                for (std::int32_t row = 0; row < height; ++row) {
                    // Rows are stored bottom first, so image row 0 comes from the last stored row.
                    const auto* src = data.data() + static_cast<std::size_t>(height - 1 - row) * stride;
                    std::memcpy(image.data() + static_cast<std::size_t>(row) * width, src,
                                static_cast<std::size_t>(width));
                }
            }
        }
        clip.frames.push_back(image);
    }
    // The first frame's top-left pixel gives the transparent index.
    clip.transparentIndex = clip.frames.front().front();
    return clip;
}

}  // namespace tarvel::ui
