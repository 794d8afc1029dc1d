// The arithmetic of the progress display and of the bandwidth cap.
#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <optional>

#include "transfer/progress_math.h"

namespace tarvel::transfer {
namespace {

constexpr ULONGLONG kGiB = 1024ull * 1024 * 1024;

struct PercentCase {
    ULONGLONG bytes;
    ULONGLONG total;
    std::optional<int> percent;
};
void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.bytes << " of " << c.total; }
class PercentOfTest : public testing::TestWithParam<PercentCase> {};
TEST_P(PercentOfTest, TruncatesAndDoesNotCap) {
    EXPECT_EQ(PercentOf(GetParam().bytes, GetParam().total), GetParam().percent);
}
// The display's once-per-chunk test agrees with the percentage at each row:
// reached for the percentage below, not for the one it is.
TEST_P(PercentOfTest, TheCheapTestForAGrownPercentageAgrees) {
    const auto [bytes, total, percent] = GetParam();
    if (!percent) {
        EXPECT_TRUE(ReachesNextPercent(bytes, total, 0));
        return;
    }
    if (*percent > 0) {
        EXPECT_TRUE(ReachesNextPercent(bytes, total, *percent - 1));
    }
    if (*percent < INT_MAX) {
        EXPECT_FALSE(ReachesNextPercent(bytes, total, *percent));
    }
}
INSTANTIATE_TEST_SUITE_P(
    Table, PercentOfTest,
    testing::Values(PercentCase{1, 200, 0}, PercentCase{2, 200, 1}, PercentCase{100, 200, 50},
                    PercentCase{199, 200, 99}, PercentCase{200, 200, 100}, PercentCase{210, 200, 105},
                    PercentCase{0xFFFFFFFFu, 0xFFFFFFFFu, 100},
                    PercentCase{0xFFFFFFFEu, 0xFFFFFFFFu, 99},  // no overflow of 100 * bytes
                    PercentCase{0xFFFFFFFFu, 1, INT_MAX}, PercentCase{5, 0, std::nullopt},
                    // Beyond 4 GiB: the whole 64-bit numbers count.
                    PercentCase{kGiB * 5 / 2, kGiB * 5, 50}, PercentCase{kGiB * 5, kGiB * 5 + 7, 99},
                    PercentCase{kGiB * 5 + 7, kGiB * 5 + 7, 100},
                    PercentCase{kGiB, kGiB * 5, 20},  // the low 32 bits of the total alone would say 100
                    PercentCase{~0ull, 1, INT_MAX}));

struct RefreshCase {
    DWORD last;
    DWORD now;
    bool due;
};
void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.last << " -> " << c.now; }
class RefreshTest : public testing::TestWithParam<RefreshCase> {};
TEST_P(RefreshTest, NeedsMoreThanOneSecond) {
    EXPECT_EQ(IsRefreshDue(GetParam().now, GetParam().last), GetParam().due);
}
INSTANTIATE_TEST_SUITE_P(Table, RefreshTest,
                         testing::Values(RefreshCase{5000, 5999, false}, RefreshCase{5000, 6000, false},
                                         RefreshCase{5000, 6001, true},
                                         RefreshCase{0xFFFFFF00u, 744, false},  // 1000 ms across the wrap
                                         RefreshCase{0xFFFFFF00u, 745, true}));

TEST(RateSince, BytesSinceLastRefreshOverInterval) {
    EXPECT_DOUBLE_EQ(RateSince(2001, 1000, 1, 0), 1.0 / 1001.0);
    EXPECT_DOUBLE_EQ(RateSince(3000, 1000, 5096, 1000), 2.048);
    // Across 4 GiB of bytes so far.
    EXPECT_DOUBLE_EQ(RateSince(3000, 1000, 4 * kGiB + 1024, 4 * kGiB - 1024), 1.024);
    EXPECT_DOUBLE_EQ(RateSince(2000, 1000, 6 * kGiB, kGiB), 5.0 * kGiB / 1000.0);
}

struct EstimateCase {
    DWORD start;
    DWORD now;
    ULONGLONG bytes;
    ULONGLONG total;
    DWORD seconds;
};
void PrintTo(const EstimateCase& c, std::ostream* os) {
    *os << c.bytes << " of " << c.total << " after " << (c.now - c.start);
}
class SecondsLeftTest : public testing::TestWithParam<EstimateCase> {};
TEST_P(SecondsLeftTest, AverageSpeedSinceStart) {
    const auto& c = GetParam();
    EXPECT_EQ(SecondsLeft(c.now, c.start, c.bytes, c.total), c.seconds);
}
INSTANTIATE_TEST_SUITE_P(
    Table, SecondsLeftTest,
    testing::Values(EstimateCase{0, 900, 300, 900, 1},               // 900 / 300 * 600 * 0.001 = 1.8
                    EstimateCase{1000, 3000, 1024, 1024 * 61, 120},  // 2000 ms per KB, 60 KB left
                    EstimateCase{0xFFFFFF9Cu, 800, 300, 900, 1},     // 900 ms across the wrap
                    EstimateCase{0, 5000, 900, 900, 0},
                    EstimateCase{0, 5000, 1000, 900, 0},                 // past the announced total
                    EstimateCase{0, 10001, kGiB * 5 / 2, kGiB * 5, 10},  // half of 5 GiB in 10 s
                    EstimateCase{0, 8192, kGiB * 4, kGiB * 12, 16},      // 2^-19 ms per byte, 8 GiB left: 16.384
                    EstimateCase{0, 1000, 1, kGiB * 8, 0xFFFFFFFFu},     // held at the longest estimate
                    EstimateCase{0, 5000, kGiB * 5 + 8, kGiB * 5 + 7, 0}));

struct PauseCase {
    double cap;
    DWORD elapsed;
    ULONGLONG counted;
    std::optional<DWORD> pause;
};
void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.counted << " bytes in " << c.elapsed << " ms, cap " << c.cap;
}
class ThrottlePauseTest : public testing::TestWithParam<PauseCase> {};
TEST_P(ThrottlePauseTest, SleepsWhatTheCapDemands) {
    const auto& c = GetParam();
    EXPECT_EQ(ThrottlePause(c.cap, c.elapsed, c.counted), c.pause);
}
INSTANTIATE_TEST_SUITE_P(
    Table, ThrottlePauseTest,
    testing::Values(PauseCase{10.0, 5, 1024, 97},         // rate 204.8: 102.4 - 5 = 97.4
                    PauseCase{10.0, 0, 1024, 0},          // unbounded rate: Sleep(0)
                    PauseCase{10.0, 5, 0, std::nullopt},  // nothing counted yet
                    PauseCase{10.0, 0, 0, std::nullopt},
                    PauseCase{10.0, 200, 1024, std::nullopt},  // 5.12 bytes/ms is under the cap
                    PauseCase{10.0, 102, 1024, 0},             // just over the cap: 0.4 ms
                    PauseCase{0.0, 5, 1024, std::nullopt},     // no cap
                    PauseCase{-3.0, 5, 1024, std::nullopt}, PauseCase{1e-12, 1, 4096, INFINITE - 1},  // never INFINITE
                    PauseCase{1024.0, 4194304, kGiB * 5, 1048576},  // 5 GiB: 5242880 ms at the cap, 4194304 gone
                    PauseCase{2048.0, 4194304, kGiB * 5, std::nullopt}));

}  // namespace
}  // namespace tarvel::transfer
