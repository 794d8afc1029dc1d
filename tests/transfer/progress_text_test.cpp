// The texts of the progress display, number by number.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "transfer/progress_text.h"

namespace tarvel::transfer {
namespace {

struct SizeCase {
    ULONGLONG bytes;
    const char* text;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.bytes; }
class SizeTextTest : public testing::TestWithParam<SizeCase> {};
// Below 1024 a plain byte count is shown. Up to 1048575 the size is in KB with one decimal, so
// 1048575 / 1024 = 1023.999 rounds to 1024.0 KB without moving to the next unit. From 1048576 on
// it is in MB with two decimals. No larger unit is used, so 5 GiB shows as 5120.00 MB. 0xFFFFFFFF
// rounds to the same 4096.00 MB as 2^32.
TEST_P(SizeTextTest, ChoosesUnitAndDecimals) { EXPECT_EQ(SizeText(GetParam().bytes).str(), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(Table, SizeTextTest,
                         testing::Values(SizeCase{0, "0 位元組"}, SizeCase{999, "999 位元組"},
                                         SizeCase{1023, "1023 位元組"}, SizeCase{1024, "1.0 KB"},
                                         SizeCase{1536, "1.5 KB"}, SizeCase{1048575, "1024.0 KB"},
                                         SizeCase{1048576, "1.00 MB"}, SizeCase{0xFFFFFFFFu, "4096.00 MB"},
                                         SizeCase{0x100000000ull, "4096.00 MB"}, SizeCase{5ull << 30, "5120.00 MB"},
                                         SizeCase{(5ull << 30) / 2, "2560.00 MB"},
                                         SizeCase{(5ull << 30) + 7, "5120.00 MB"}));

struct RateCase {
    double bytesPerMs;
    const char* text;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.bytesPerMs; }
class RateTextTest : public testing::TestWithParam<RateCase> {};
// The rate comes in bytes per millisecond and is shown per second as value * 1024. Under 1.0 it is
// a rounded byte count: 0.5 gives 512, 1/1001 gives 1.02 and so 1, and 0.9999 gives 1023.9 and so
// 1024, still in bytes. From 1.0 to under 10 it is KB with two decimals, so 9.999 gives 10.00.
// From 10 on it is whole KB. The byte unit is set off with " / ", while the KB unit has no blanks.
TEST_P(RateTextTest, ChoosesUnitAndDecimals) { EXPECT_EQ(RateText(GetParam().bytesPerMs).str(), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(Table, RateTextTest,
                         testing::Values(RateCase{0.5, "512 位元組 / 秒"}, RateCase{1.0 / 1001.0, "1 位元組 / 秒"},
                                         RateCase{0.0, "0 位元組 / 秒"}, RateCase{0.9999, "1024 位元組 / 秒"},
                                         RateCase{1.0, "1.00 KB/秒"}, RateCase{1.024, "1.02 KB/秒"},
                                         RateCase{9.999, "10.00 KB/秒"}, RateCase{10.0, "10 KB/秒"},
                                         RateCase{12.3, "12 KB/秒"}));

struct TimeCase {
    DWORD seconds;
    const char* text;
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.seconds; }
class TimeTextTest : public testing::TestWithParam<TimeCase> {};
// Under a minute only seconds are shown, and whole minutes show alone. Any other value shows
// minutes and seconds. Minutes never roll into hours: 3661 gives 61 minutes and 1 second.
TEST_P(TimeTextTest, SecondsMinutesOrBoth) { EXPECT_EQ(TimeText(GetParam().seconds).str(), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(Table, TimeTextTest,
                         testing::Values(TimeCase{0, "0 秒"}, TimeCase{59, "59 秒"}, TimeCase{60, "1 分"},
                                         TimeCase{61, "1 分 1 秒"}, TimeCase{119, "1 分 59 秒"}, TimeCase{120, "2 分"},
                                         TimeCase{3600, "60 分"}, TimeCase{3661, "61 分 1 秒"}));

// TimeLeftText puts TimeText of the seconds first, then CopiedText in parentheses with the copied
// marker after it. Each amount goes through SizeText on its own.
TEST(TimeLeftText, JoinsTimeAndCopiedAmount) {
    // 300 of 900 bytes: the copied text begins with a blank and names the
    // total first.
    EXPECT_EQ(TimeLeftText(1, 300, 900).str(), "1 秒 ( 900 位元組 之 300 位元組 已複製)");
    // 61 seconds give "1 分 1 秒". The sizes 1048576 and 2097152 are exactly 1 and 2 MB, so they
    // show with two decimals.
    EXPECT_EQ(TimeLeftText(61, 1048576, 2097152).str(), "1 分 1 秒 ( 2.00 MB 之 1.00 MB 已複製)");
    // Beyond 4 GiB: 2.5 of 5 GiB.
    EXPECT_EQ(TimeLeftText(10, (5ull << 30) / 2, 5ull << 30).str(), "10 秒 ( 5120.00 MB 之 2560.00 MB 已複製)");
    // Each of the two amounts picks its own unit. 1536 shows as KB while the total of 5 GiB + 7
    // shows as MB, and the odd 7 bytes vanish in the rounding.
    EXPECT_EQ(CopiedText(1536, (5ull << 30) + 7).str(), " 5120.00 MB 之 1.5 KB");
}

TEST(PercentCaption, KeepsTheLiteralPercentAndThePathVerbatim) {
    // Two blanks stand on each side of the percentage, and each side of the dash. The caption is
    // built by plain joining, so no format placeholders are read.
    EXPECT_EQ(PercentCaption(1, "/pub/a.zip").str(), "已完成  1%  -  /pub/a.zip");
    // The percentage is printed as given, even above 100, as PercentOf can produce for a file that
    // grew.
    EXPECT_EQ(PercentCaption(105, "/pub/a.zip").str(), "已完成  105%  -  /pub/a.zip");
    // A path that itself holds placeholders is inserted as it is.
    EXPECT_EQ(PercentCaption(50, "/x/%1%2.zip").str(), "已完成  50%  -  /x/%1%2.zip");
}

}  // namespace
}  // namespace tarvel::transfer
