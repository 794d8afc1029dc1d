/*
 * Tests positional formatting with AfxFormatStrings, the string table's registration and lookup,
 * and some CString members. AfxFormatStrings fills %1 and %2 from the given arguments; the string
 * table maps numeric ids to texts, which LoadString and AfxFormatString1 or AfxFormatString2 fetch
 * before filling in positions.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/cstring.h"
#include "platform/kernel/string_table.h"

namespace {
struct PositionalCase {
    const char* format;
    const char* expected;
};

class PositionalFormatting : public testing::TestWithParam<PositionalCase> {};

TEST_P(PositionalFormatting, ReplacesOnlyGivenPositions) {
    const char* const args[] = {"A", "B"};
    // It starts as "stale" so each case shows the output replaces the old contents rather than
    // adding to them.
    CString result = "stale";
    AfxFormatStrings(result, GetParam().format, args, 2);
    EXPECT_EQ(result.str(), GetParam().expected);
}

// Only a % directly followed by a digit naming a given argument is replaced, and only that one
// digit: "%12" gives "A2" and "%%1" gives "%A", while "%3", "%0", "% 1", "%d" and a trailing %
// stay as written.
INSTANTIATE_TEST_SUITE_P(Table, PositionalFormatting,
                         testing::Values(PositionalCase{"%1", "A"}, PositionalCase{"x %2 y %1 z", "x B y A z"},
                                         PositionalCase{"%1%2%1", "ABA"}, PositionalCase{"100%", "100%"},
                                         PositionalCase{"% 1", "% 1"}, PositionalCase{"%1%", "A%"},
                                         PositionalCase{"%%", "%%"}, PositionalCase{"%%1", "%A"},
                                         PositionalCase{"%d %s", "%d %s"}, PositionalCase{"%3 %9 %0", "%3 %9 %0"},
                                         PositionalCase{"%12", "A2"}, PositionalCase{"", ""},
                                         PositionalCase{"檔案 '%1' 已存在", "檔案 'A' 已存在"}));

TEST(PositionalFormatting, ArgumentsAreInsertedVerbatim) {
    // Inserted text is not scanned again, so the %2 and %1 inside the argument stay.
    const char* const args[] = {"%2 and %1", "never"};
    CString result;
    AfxFormatStrings(result, "[%1]", args, 2);
    EXPECT_EQ(result.str(), "[%2 and %1]");
}

TEST(PositionalFormatting, OneArgumentLeavesSecondPositionAlone) {
    const char* const args[] = {"A"};
    CString result;
    // With a count of 1, %2 names no argument and is left as it is.
    AfxFormatStrings(result, "%1 %2", args, 1);
    EXPECT_EQ(result.str(), "A %2");
}

const tarvel::StringTableEntry kEntries[] = {
    {9101, "無法建立執行緒 %1"},
    {9102, "%1 -> %2"},
};
// Registered during static initialization, before any test looks up 9101 or 9102.
const tarvel::StringTableRegistrar kRegistrar(kEntries);

TEST(StringTable, LoadsAndFillsEntries) {
    CString text;
    EXPECT_TRUE(text.LoadString(9101));
    EXPECT_EQ(text.str(), "無法建立執行緒 %1");

    AfxFormatString1(text, 9101, "1460");
    EXPECT_EQ(text.str(), "無法建立執行緒 1460");
    AfxFormatString2(text, 9102, "a", "b");
    EXPECT_EQ(text.str(), "a -> b");
}

TEST(StringTable, AbsentEntryGivesEmptyText) {
    CString text = "old";
    // An unknown id returns false and empties the string; AfxFormatString1 with that id also
    // leaves it empty.
    EXPECT_FALSE(text.LoadString(9199));
    EXPECT_TRUE(text.IsEmpty());
    text = "old";
    AfxFormatString1(text, 9199, "x");
    EXPECT_TRUE(text.IsEmpty());
}

TEST(StringTable, LaterRegistrationWins) {
    const tarvel::StringTableEntry first[] = {{9110, "first"}};
    const tarvel::StringTableEntry second[] = {{9110, "second"}};
    // Both register id 9110; FindString returns the later text.
    tarvel::RegisterStrings(first);
    tarvel::RegisterStrings(second);
    EXPECT_STREQ(tarvel::FindString(9110), "second");
}

// A 5000-character result and the largest int must both come out whole.
TEST(CStringFormat, HandlesLongResults) {
    const std::string long_text(5000, 'x');
    CString text;
    text.Format("%s-%d", long_text.c_str(), 42);
    EXPECT_EQ(text.str(), long_text + "-42");
    text.Format("REST %d", 2147483647);
    EXPECT_EQ(text.str(), "REST 2147483647");
}

// Out-of-range indexes are clamped: a start past the end makes Find return -1 and Mid return
// empty, and a count past the end stops at the end.
TEST(CStringParts, ClampOutOfRangeIndexes) {
    const CString text = "abcdef";
    EXPECT_EQ(text.Find("cd"), 2);
    EXPECT_EQ(text.Find("cd", 3), -1);
    EXPECT_EQ(text.Find("a", 99), -1);
    EXPECT_EQ(text.Left(2).str(), "ab");
    EXPECT_EQ(text.Left(99).str(), "abcdef");
    EXPECT_EQ(text.Mid(4).str(), "ef");
    EXPECT_EQ(text.Mid(1, 2).str(), "bc");
    EXPECT_EQ(text.Mid(5, 9).str(), "f");
    EXPECT_EQ(text.Mid(9).str(), "");
}
}  // namespace
