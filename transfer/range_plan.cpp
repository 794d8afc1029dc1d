/*
 * RangePlan splits the bytes not yet done into pieces that workers take, advance and release. When
 * no untaken piece has bytes left, Take splits the largest remainder of a taken piece so that an
 * idle worker can share it. A PieceId is an index into m_pieces, which only grows, so ids stay
 * valid. Done merges the ranges done before with each piece's finished prefix, and m_missing
 * counts down as Advance reports bytes.
 */
#include "transfer/range_plan.h"

#include <algorithm>

namespace tarvel::transfer {

namespace {
ULONGLONG Length(const ByteRange& range) { return range.end - range.begin; }
}  // namespace

RangePlan::RangePlan(ULONGLONG fileSize, const std::vector<ByteRange>& done, std::size_t pieces, ULONGLONG minimumPiece,
                     ULONGLONG minimumHalf)
    : m_fileSize(fileSize), m_minimumHalf(minimumHalf), m_doneBefore(done) {
    std::vector<ByteRange> missing;
    ULONGLONG from = 0;
    for (const ByteRange& range : done) {
        // For example, fileSize 100 with done [10,20),[50,60) gives the gaps
        // [0,10),[20,50),[60,100); max keeps overlapping input from moving from backwards.
        if (range.begin > from) missing.push_back({from, range.begin});
        from = std::max(from, range.end);
    }
    if (from < fileSize) missing.push_back({from, fileSize});
    ULONGLONG missingBytes = 0;
    for (const ByteRange& gap : missing) missingBytes += Length(gap);
    m_missing = missingBytes;
    const ULONGLONG count = std::max<ULONGLONG>(pieces, 1);
    // The piece size is the ceiling of missing bytes over pieces, but never below minimumPiece: 70
    // missing bytes over 4 pieces gives 18.
    const ULONGLONG pieceSize = std::max(minimumPiece, (missingBytes + count - 1) / count);
    // A floor of 1 keeps AddMissing from looping forever on a piece size of 0.
    for (const ByteRange& gap : missing) AddMissing(gap.begin, gap.end, std::max<ULONGLONG>(pieceSize, 1));
}

void RangePlan::AddMissing(ULONGLONG begin, ULONGLONG end, ULONGLONG pieceSize) {
    while (begin < end) {
        // A remainder shorter than a piece joins the last one.
        const ULONGLONG pieceEnd = end - begin < 2 * pieceSize ? end : begin + pieceSize;
        m_pieces.push_back({begin, begin, pieceEnd, false});
        begin = pieceEnd;
    }
}

std::optional<RangePlan::PieceId> RangePlan::Take() {
    if (auto piece = TakeUntaken()) return piece;
    return TakeOverHalf();
}

std::optional<RangePlan::PieceId> RangePlan::TakeUntaken() {
    std::optional<PieceId> nearest;
    for (PieceId id = 0; id < m_pieces.size(); ++id) {
        const Piece& piece = m_pieces[id];
        // Finished and taken pieces are skipped, and the lowest position wins, so the file fills
        // from the front.
        if (piece.taken || piece.position == piece.end) continue;
        if (!nearest || piece.position < m_pieces[*nearest].position) nearest = id;
    }
    if (nearest) m_pieces[*nearest].taken = true;
    return nearest;
}

std::optional<RangePlan::PieceId> RangePlan::TakeOverHalf() {
    std::optional<PieceId> largest;
    for (PieceId id = 0; id < m_pieces.size(); ++id) {
        const Piece& piece = m_pieces[id];
        if (!piece.taken) continue;
        if (!largest || piece.end - piece.position > m_pieces[*largest].end - m_pieces[*largest].position) {
            largest = id;
        }
    }
    if (!largest) return std::nullopt;
    Piece& running = m_pieces[*largest];
    const ULONGLONG rest = running.end - running.position;
    // A remainder of 1 byte, or a half below minimumHalf, is not split.
    if (rest / 2 < m_minimumHalf || rest / 2 == 0) return std::nullopt;
    const ULONGLONG middle = running.position + rest / 2;
    const ULONGLONG end = running.end;
    // For example, position 100 and end 200 leave the running piece ending at 150, while the new
    // piece [150,200) starts out taken.
    running.end = middle;
    m_pieces.push_back({middle, middle, end, true});
    return m_pieces.size() - 1;
}

void RangePlan::Advance(PieceId piece, ULONGLONG count) {
    Piece& advanced = m_pieces[piece];
    // Advance clamps at end, so m_missing drops only by the bytes that fit in the piece.
    const ULONGLONG position = std::min(advanced.end, advanced.position + count);
    m_missing -= position - advanced.position;
    advanced.position = position;
}

// A released piece that still has bytes left can be chosen by TakeUntaken again.
void RangePlan::Release(PieceId piece) { m_pieces[piece].taken = false; }

std::vector<ByteRange> RangePlan::Done() const {
    std::vector<ByteRange> ranges = m_doneBefore;
    for (const Piece& piece : m_pieces) {
        if (piece.position > piece.begin) ranges.push_back({piece.begin, piece.position});
    }
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    std::vector<ByteRange> joined;
    for (const ByteRange& range : ranges) {
        // Using <= joins ranges that meet as well as ranges that overlap.
        if (!joined.empty() && range.begin <= joined.back().end) {
            joined.back().end = std::max(joined.back().end, range.end);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

ULONGLONG RangePlan::ContiguousEnd() const {
    const std::vector<ByteRange> done = Done();
    // For example, done [0,40),[60,80) gives 40, and a first range not starting at 0 gives 0.
    return !done.empty() && done.front().begin == 0 ? done.front().end : 0;
}

}  // namespace tarvel::transfer
