/*
 * Produces AVI test clips in memory. ByteWriter appends little-endian values and nested RIFF
 * chunks, patching each size when the chunk closes. Rle8Encoder turns pixel stretches into RLE8
 * codes while tracking a pen, and EncodeRle8 drives it for key frames or for deltas against the
 * previous picture. EncodeUncompressed flips rows bottom-up with 4-byte padding. WriteAvi
 * assembles the header list, stream lists, the movi list and an optional idx1, closing inner
 * chunks before outer ones so each size includes its children and pads.
 */
#include "tools/clipgen/avi_writer.h"

#include <algorithm>
#include <cstddef>

namespace tarvel::clipgen {
namespace {

class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void fourcc(const std::string& code) {
        // Codes shorter than four characters are padded with zero bytes.
        for (std::size_t i = 0; i < 4; ++i) u8(i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0);
    }
    void append(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

    // Starts a chunk and returns where its size field sits.
    std::size_t beginChunk(const std::string& id) {
        fourcc(id);
        const std::size_t at = bytes_.size();
        u32(0);
        return at;
    }
    std::size_t beginList(const std::string& listId, const std::string& type) {
        const std::size_t at = beginChunk(listId);
        fourcc(type);
        return at;
    }
    // Patches the size and pads the chunk to an even length.
    void endChunk(std::size_t sizeAt) {
        // The size covers everything after the size field, including a list's type code, but not
        // the pad byte. A 5-byte chunk records 5 and then gets one zero byte. Because the pad is
        // appended before any outer chunk is closed, the outer size includes it.
        const auto size = static_cast<std::uint32_t>(bytes_.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i) bytes_[sizeAt + i] = static_cast<std::uint8_t>(size >> (8 * i));
        if (size % 2 != 0) u8(0);
    }
    std::size_t size() const { return bytes_.size(); }
    // Moves the bytes out, so the writer should not be used afterwards.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The pen starts at (0, 0), the bottom-left pixel in file order.
class Rle8Encoder {
public:
    // Moves the pen forward to (x, y) in file rows (0 is the bottom row).
    void moveTo(int x, int y) {
        // A target on a later row that lies left of the pen needs an end-of-line first. For
        // example, from (200, 0) to (10, 2), the end-of-line puts the pen at (0, 1), then a delta
        // of 10, 1 reaches (10, 2). The pen never moves left within a row or down.
        if (y > penY_ && x < penX_) {
            endOfLine();
        }
        while (penX_ < x || penY_ < y) {
            // Each delta moves at most 255 each way. From (0, 0) to (290, 0) this gives 0,2,255,0
            // and then 0,2,35,0.
            const int dx = std::min(255, x - penX_);
            const int dy = std::min(255, y - penY_);
            out_.insert(out_.end(), {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
            penX_ += dx;
            penY_ += dy;
        }
    }

    void pixels(const std::uint8_t* p, int n) {
        int i = 0;
        while (i < n) {
            const int run = runAt(p, i, n);
            // For example, 5,5,5,1,2,7,7,7,7 encodes as 3,5, then two single-pixel runs 1,1 and
            // 1,2 (a literal of 2 would clash with the delta escape), then 4,7.
            if (run >= 3) {
                out_.push_back(static_cast<std::uint8_t>(run));
                out_.push_back(p[i]);
                i += run;
                continue;
            }
            int j = i;
            while (j < n && j - i < 255 && runAt(p, j, n) < 3) ++j;
            const int literal = j - i;
            if (literal >= 3) {
                out_.push_back(0);
                out_.push_back(static_cast<std::uint8_t>(literal));
                out_.insert(out_.end(), p + i, p + j);
                // Absolute mode keeps the code aligned to 16 bits, so an odd count gets a pad
                // byte.
                if (literal % 2 != 0) out_.push_back(0);
            } else {
                for (int k = i; k < j; ++k) {
                    out_.push_back(1);
                    out_.push_back(p[k]);
                }
            }
            i = j;
        }
        // The pen moves by n, and the caller keeps the stretch within the row.
        penX_ += n;
    }

    std::vector<std::uint8_t> finish() {
        // End-of-bitmap.
        out_.push_back(0);
        out_.push_back(1);
        return std::move(out_);
    }

private:
    void endOfLine() {
        out_.push_back(0);
        out_.push_back(0);
        penX_ = 0;
        ++penY_;
    }
    // Counts equal pixels from i, up to 255 and never past n.
    static int runAt(const std::uint8_t* p, int i, int n) {
        int j = i + 1;
        while (j < n && j - i < 255 && p[j] == p[i]) ++j;
        return j - i;
    }

    std::vector<std::uint8_t> out_;
    int penX_ = 0;
    int penY_ = 0;
};

// Unchanged stretches shorter than this are written out rather than skipped:
// a delta code costs four bytes.
constexpr int kMinSkip = 4;

}  // namespace

std::vector<std::uint8_t> EncodeUncompressed(std::span<const std::uint8_t> topDown, int width, int height) {
    // Rounds the width up to a multiple of 4, so 301 becomes 304 and 300 stays 300.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height), 0);
    for (int row = 0; row < height; ++row) {
        // File row 0 is the bottom picture row, so rows are read in reverse.
        const auto* src = topDown.data() + static_cast<std::size_t>(height - 1 - row) * width;
        std::copy(src, src + width, out.begin() + static_cast<std::ptrdiff_t>(row * stride));
    }
    return out;
}

std::vector<std::uint8_t> EncodeRle8(std::span<const std::uint8_t> topDown, std::span<const std::uint8_t> previous,
                                     int width, int height) {
    Rle8Encoder encoder;
    // An empty previous picture makes a key frame that encodes every row in full. Otherwise
    // previous must match topDown in size.
    const bool key = previous.empty();
    for (int row = 0; row < height; ++row) {
        const std::size_t start = static_cast<std::size_t>(height - 1 - row) * width;
        const std::uint8_t* line = topDown.data() + start;
        if (key) {
            // For rows after the first, the pen sits at the end of the row below, so moveTo emits
            // an end-of-line.
            encoder.moveTo(0, row);
            encoder.pixels(line, width);
            continue;
        }
        const std::uint8_t* before = previous.data() + start;
        int x = 0;
        while (x < width) {
            while (x < width && line[x] == before[x]) ++x;
            // A row with no changes emits nothing, and a later moveTo steps over it.
            if (x == width) break;
            int end = x;
            for (;;) {
                while (end < width && line[end] != before[end]) ++end;
                int gap = end;
                while (gap < width && line[gap] == before[gap]) ++gap;
                // Unchanged gaps shorter than kMinSkip are written along with their changed
                // neighbours. For example, changes at x 10 to 12 and 15 to 16 with 13 to 14
                // unchanged become one stretch, 10 to 16. A gap that reaches the row's end is
                // never included.
                if (gap < width && gap - end < kMinSkip) {
                    end = gap;
                    continue;
                }
                break;
            }
            encoder.moveTo(x, row);
            encoder.pixels(line + x, end - x);
            x = end;
        }
    }
    return encoder.finish();
}

std::vector<std::uint8_t> WriteAvi(const AviLayout& layout, const std::vector<EncodedFrame>& frames) {
    const auto frameCount = static_cast<std::uint32_t>(frames.size());
    const std::size_t stride = (static_cast<std::size_t>(layout.width) + 3) & ~std::size_t{3};
    const auto imageSize = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(layout.height));
    std::uint32_t largest = 0;
    for (const auto& f : frames) largest = std::max(largest, static_cast<std::uint32_t>(f.data.size()));
    const std::uint32_t streams = 1 + (layout.secondVideoStream ? 1 : 0) + (layout.audioStream ? 1 : 0);
    // An uncompressed layout tags frame chunks as db and any compression as dc.
    const std::string frameId = layout.compression == 0 ? "db" : "dc";
    // The sound is 800 unsigned 8-bit samples at the midpoint 0x80, which is 0.1 s of silence at
    // 8000 Hz.
    const std::vector<std::uint8_t> sound(800, 0x80);

    ByteWriter w;
    const std::size_t riff = w.beginList("RIFF", "AVI ");
    const std::size_t hdrl = w.beginList("LIST", "hdrl");
    const std::size_t avih = w.beginChunk("avih");
    w.u32(layout.microsecondsPerFrame);
    // Bytes per second is the largest frame times frames per second, computed in 64 bits. For
    // example, 12000 bytes at 66666 microseconds per frame gives 180001. A zero frame time gives
    // 0.
    w.u32(layout.microsecondsPerFrame
              ? static_cast<std::uint32_t>(std::uint64_t{largest} * 1000000 / layout.microsecondsPerFrame)
              : 0);
    w.u32(0);
    w.u32(layout.index ? 0x10 : 0);  // AVIF_HASINDEX
    w.u32(frameCount);
    w.u32(0);
    w.u32(streams);
    w.u32(largest);
    w.u32(static_cast<std::uint32_t>(layout.width));
    w.u32(static_cast<std::uint32_t>(layout.height));
    for (int i = 0; i < 4; ++i) w.u32(0);
    w.endChunk(avih);

    // Scale is the frame time and rate is 1000000, so rate over scale is the frame rate. The
    // BITMAPINFOHEADER in strf is followed by the palette as blue, green, red, 0.
    auto videoStream = [&] {
        const std::size_t strl = w.beginList("LIST", "strl");
        const std::size_t strh = w.beginChunk("strh");
        w.fourcc("vids");
        if (layout.handler.empty()) {
            w.u32(0);
        } else {
            w.fourcc(layout.handler);
        }
        w.u32(0);
        w.u16(0);
        w.u16(0);
        w.u32(0);
        w.u32(layout.microsecondsPerFrame);
        w.u32(1000000);
        w.u32(0);
        w.u32(frameCount);
        w.u32(largest);
        // 0xFFFFFFFF asks for the default quality.
        w.u32(0xFFFFFFFF);
        w.u32(0);
        w.u16(0);
        w.u16(0);
        w.u16(static_cast<std::uint16_t>(layout.width));
        w.u16(static_cast<std::uint16_t>(layout.height));
        w.endChunk(strh);
        const std::size_t strf = w.beginChunk("strf");
        w.u32(40);
        w.u32(static_cast<std::uint32_t>(layout.width));
        w.u32(static_cast<std::uint32_t>(layout.height));
        w.u16(1);
        w.u16(layout.bitCount);
        w.u32(layout.compression);
        w.u32(imageSize);
        w.u32(0);
        w.u32(0);
        w.u32(static_cast<std::uint32_t>(layout.palette.size()));
        w.u32(0);
        for (const Rgb& c : layout.palette) {
            w.u8(c.b);
            w.u8(c.g);
            w.u8(c.r);
            w.u8(0);
        }
        w.endChunk(strf);
        w.endChunk(strl);
    };
    videoStream();
    // The second video stream gets an identical header and the same frame data.
    if (layout.secondVideoStream) videoStream();
    if (layout.audioStream) {
        const std::size_t strl = w.beginList("LIST", "strl");
        const std::size_t strh = w.beginChunk("strh");
        w.fourcc("auds");
        w.u32(0);
        w.u32(0);
        w.u16(0);
        w.u16(0);
        w.u32(0);
        w.u32(1);
        w.u32(8000);
        w.u32(0);
        w.u32(static_cast<std::uint32_t>(sound.size()));
        w.u32(static_cast<std::uint32_t>(sound.size()));
        w.u32(0xFFFFFFFF);
        w.u32(1);
        for (int i = 0; i < 4; ++i) w.u16(0);
        w.endChunk(strh);
        const std::size_t strf = w.beginChunk("strf");
        w.u16(1);     // PCM
        w.u16(1);     // mono
        w.u32(8000);  // samples per second
        w.u32(8000);  // bytes per second
        w.u16(1);     // block align
        w.u16(8);     // bits per sample
        w.u16(0);
        w.endChunk(strf);
        w.endChunk(strl);
    }
    w.endChunk(hdrl);

    struct IndexEntry {
        std::string id;
        std::uint32_t flags;
        std::uint32_t offset;
        std::uint32_t size;
    };
    std::vector<IndexEntry> index;
    const std::size_t movi = w.beginList("LIST", "movi");
    // Index offsets count from the movi type code, so the first chunk in movi sits at offset 4.
    const std::size_t moviBase = movi + 4;  // offsets count from the 'movi' type code
    auto dataChunk = [&](const std::string& id, std::span<const std::uint8_t> data, std::uint32_t flags) {
        index.push_back(
            {id, flags, static_cast<std::uint32_t>(w.size() - moviBase), static_cast<std::uint32_t>(data.size())});
        const std::size_t chunk = w.beginChunk(id);
        w.append(data);
        w.endChunk(chunk);
    };
    if (layout.audioStream) {
        // Stream numbers follow the order of the strl lists. Audio comes last, so it is 01 with
        // one video stream and 02 with two.
        dataChunk(layout.secondVideoStream ? "02wb" : "01wb", sound, 0x10);
    }
    for (const EncodedFrame& f : frames) {
        // When rec lists are off, rec stays 0 and is never closed.
        const std::size_t rec = layout.recLists ? w.beginList("LIST", "rec ") : 0;
        // 0x10 marks a key frame in the index.
        const std::uint32_t flags = f.keyFrame ? 0x10 : 0;
        dataChunk("00" + frameId, f.data, flags);
        if (layout.secondVideoStream) dataChunk("01" + frameId, f.data, flags);
        if (layout.recLists) w.endChunk(rec);
    }
    w.endChunk(movi);

    if (layout.index) {
        // Each index entry takes 16 bytes and records the data size without the pad byte.
        const std::size_t idx1 = w.beginChunk("idx1");
        for (const IndexEntry& e : index) {
            w.fourcc(e.id);
            w.u32(e.flags);
            w.u32(e.offset);
            w.u32(e.size);
        }
        w.endChunk(idx1);
    }
    // The RIFF size is patched last, after movi and idx1 are complete.
    w.endChunk(riff);
    return w.take();
}

}  // namespace tarvel::clipgen
