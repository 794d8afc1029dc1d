// Which byte ranges of a download are done, which are being fetched and by
// whom, and which are still to take. The connections of a segmented download
// share one plan (under their lock; the plan itself is not thread-safe):
// each takes a piece, moves its position on as bytes are written, and takes
// the next when it reaches the piece's end. When nothing is left untaken, a
// connection takes over the second half of the largest piece still being
// fetched, so that no connection sits idle while bytes remain.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/kernel/win_types.h"
#include "transfer/byte_range.h"

namespace tarvel::transfer {

class RangePlan {
public:
    using PieceId = std::size_t;

    // A file of `fileSize` bytes of which `done` (sorted, disjoint) are
    // there already. What is missing is cut into at most `pieces` pieces of
    // at least `minimumPiece` bytes (a gap shorter than that is one piece).
    // A piece is taken over only while both halves would be at least
    // `minimumHalf` bytes.
    RangePlan(ULONGLONG fileSize, const std::vector<ByteRange>& done, std::size_t pieces, ULONGLONG minimumPiece,
              ULONGLONG minimumHalf);

    // The next piece for a connection: the untaken piece nearest the start,
    // else the second half of the largest piece being fetched. Nothing when
    // no piece is left to take.
    std::optional<PieceId> Take();
    // Where the piece's next byte goes, and where it ends now (taking over
    // its second half moves its end).
    ULONGLONG PositionOf(PieceId piece) const { return m_pieces[piece].position; }
    ULONGLONG EndOf(PieceId piece) const { return m_pieces[piece].end; }
    // `count` more bytes of the piece have been written at its position.
    void Advance(PieceId piece, ULONGLONG count);
    // The connection gives the piece up: its rest is there for the taking.
    void Release(PieceId piece);

    bool Complete() const { return m_missing == 0; }
    ULONGLONG BytesDone() const { return m_fileSize - m_missing; }
    ULONGLONG FileSize() const { return m_fileSize; }
    // The bytes done, as sorted disjoint ranges with neighbours joined.
    std::vector<ByteRange> Done() const;
    // Where the bytes done from the start end.
    ULONGLONG ContiguousEnd() const;

private:
    struct Piece {
        ULONGLONG begin = 0;     // where its bytes began
        ULONGLONG position = 0;  // [begin, position) is done
        ULONGLONG end = 0;
        bool taken = false;
    };
    void AddMissing(ULONGLONG begin, ULONGLONG end, ULONGLONG pieceSize);
    std::optional<PieceId> TakeUntaken();
    std::optional<PieceId> TakeOverHalf();

    ULONGLONG m_fileSize;
    ULONGLONG m_missing = 0;  // bytes in no done range
    ULONGLONG m_minimumHalf;
    std::vector<ByteRange> m_doneBefore;
    std::vector<Piece> m_pieces;
};

}  // namespace tarvel::transfer
