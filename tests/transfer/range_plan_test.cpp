// The plan of a segmented download: how the missing bytes are cut, which
// piece a connection takes next, and taking over half of a running piece.
#include "transfer/range_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvel::transfer {
namespace {

constexpr ULONGLONG kMiB = 1024 * 1024;

struct CutCase {
    const char* name;
    ULONGLONG size;
    std::vector<ByteRange> done;
    std::size_t pieces;
    std::vector<ByteRange> expected;  // what Take hands out, in order, before any takeover
};

TEST(RangePlan, CutsWhatIsMissingIntoPiecesOfAtLeastTheMinimum) {
    const std::vector<CutCase> cases = {
        {"even split",
         48 * kMiB,
         {},
         4,
         {{0, 12 * kMiB}, {12 * kMiB, 24 * kMiB}, {24 * kMiB, 36 * kMiB}, {36 * kMiB, 48 * kMiB}}},
        {"minimum wins over the count", 10 * kMiB, {}, 8, {{0, 4 * kMiB}, {4 * kMiB, 10 * kMiB}}},
        {"too small to cut", 7 * kMiB, {}, 4, {{0, 7 * kMiB}}},
        {"only the gaps",
         20 * kMiB,
         {{0, 8 * kMiB}, {12 * kMiB, 16 * kMiB}},
         4,
         {{8 * kMiB, 12 * kMiB}, {16 * kMiB, 20 * kMiB}}},
        {"nothing missing", 8 * kMiB, {{0, 8 * kMiB}}, 4, {}},
        {"empty file", 0, {}, 4, {}},
    };
    for (const CutCase& c : cases) {
        RangePlan plan(c.size, c.done, c.pieces, 4 * kMiB, 1 * kMiB);
        // Takeovers begin only once every piece is out: these are the pieces as cut.
        std::vector<ByteRange> taken;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto piece = plan.Take();
            ASSERT_TRUE(piece) << c.name;
            taken.push_back({plan.PositionOf(*piece), plan.EndOf(*piece)});
        }
        EXPECT_EQ(taken, c.expected) << c.name;
        EXPECT_EQ(plan.Complete(), c.expected.empty()) << c.name;
    }
}

TEST(RangePlan, AConnectionWithNothingLeftTakesOverHalfOfTheLargestRunningPiece) {
    RangePlan plan(16 * kMiB, {}, 2, 4 * kMiB, 1 * kMiB);
    const auto first = plan.Take();
    const auto second = plan.Take();
    ASSERT_TRUE(first && second);
    plan.Advance(*first, 8 * kMiB);   // the first is done
    plan.Advance(*second, 2 * kMiB);  // the second has 6 MiB to go
    const auto third = plan.Take();
    ASSERT_TRUE(third);
    EXPECT_EQ(plan.PositionOf(*third), 13 * kMiB);
    EXPECT_EQ(plan.EndOf(*third), 16 * kMiB);
    EXPECT_EQ(plan.EndOf(*second), 13 * kMiB);

    // The running pieces now hold 3 MiB each; halves of 1.5 MiB still go, halves under 1 MiB not.
    plan.Advance(*second, 2 * kMiB);  // 1 MiB left
    plan.Advance(*third, 1 * kMiB);   // 2 MiB left
    const auto fourth = plan.Take();
    ASSERT_TRUE(fourth);
    EXPECT_EQ(plan.PositionOf(*fourth), 15 * kMiB);
    EXPECT_FALSE(plan.Take());

    plan.Advance(*second, 1 * kMiB);
    plan.Advance(*third, 1 * kMiB);
    plan.Advance(*fourth, 1 * kMiB);
    EXPECT_TRUE(plan.Complete());
    EXPECT_EQ(plan.Done(), (std::vector<ByteRange>{{0, 16 * kMiB}}));
}

TEST(RangePlan, AReleasedPieceIsTakenAgainWhereItStoppedBeforeAnyTakeover) {
    RangePlan plan(32 * kMiB, {}, 2, 4 * kMiB, 1 * kMiB);
    const auto first = plan.Take();
    const auto second = plan.Take();
    ASSERT_TRUE(first && second);
    plan.Advance(*first, 5 * kMiB);
    plan.Advance(*second, 3 * kMiB);
    plan.Release(*first);  // its connection dropped
    EXPECT_EQ(plan.Done(), (std::vector<ByteRange>{{0, 5 * kMiB}, {16 * kMiB, 19 * kMiB}}));
    EXPECT_EQ(plan.ContiguousEnd(), 5 * kMiB);
    EXPECT_EQ(plan.BytesDone(), 8 * kMiB);
    const auto again = plan.Take();
    ASSERT_TRUE(again);
    EXPECT_EQ(plan.PositionOf(*again), 5 * kMiB);
    EXPECT_EQ(plan.EndOf(*again), 16 * kMiB);
}

TEST(RangePlan, AdvancingStopsAtTheEndATakeoverMoved) {
    RangePlan plan(8 * kMiB, {}, 1, 4 * kMiB, 1 * kMiB);
    const auto only = plan.Take();
    ASSERT_TRUE(only);
    const auto half = plan.Take();  // another connection takes over the second half
    ASSERT_TRUE(half);
    plan.Advance(*only, 8 * kMiB);  // bytes past the new end are not counted
    EXPECT_EQ(plan.PositionOf(*only), 4 * kMiB);
    EXPECT_EQ(plan.Done(), (std::vector<ByteRange>{{0, 4 * kMiB}}));
    EXPECT_FALSE(plan.Complete());
}

}  // namespace
}  // namespace tarvel::transfer
