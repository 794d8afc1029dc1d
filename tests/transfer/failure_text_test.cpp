// The failure message of a transfer.
#include <gtest/gtest.h>

#include <ostream>

#include "transfer/failure_text.h"

namespace tarvel::transfer {
namespace {

struct FailureCase { UINT message; DWORD code; const char* reply; const char* text; };
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.message << " with " << c.code; }
class FailureTextTest : public testing::TestWithParam<FailureCase> {};
TEST_P(FailureTextTest, CodeOrServerReplyInPlaceOfPercentOne) {
    const auto& c = GetParam();
    EXPECT_EQ(FailureText(c.message, c.code, c.reply).str(), c.text);
}
INSTANTIATE_TEST_SUITE_P(Table, FailureTextTest, testing::Values(
    FailureCase{114, 1460, nullptr, "連線至伺服器發生錯誤：1460"},
    FailureCase{110, 2, nullptr, "檔案開啟錯誤：2"},
    FailureCase{113, 0, nullptr, "檔案下載錯誤：0"},
    FailureCase{142, 0x80000005u, nullptr, "無法建立執行緒 -2147483643"},
    FailureCase{110, 12003, "550 No such file.\r\n", "檔案開啟錯誤：\n550 No such file.\r\n"},
    FailureCase{126, 12003, "", "檔案上傳錯誤 \n"},
    FailureCase{116, 12003, "426 %1 aborted%", "檔案下載錯誤：\n426 %1 aborted%"}));

TEST(WithoutSecret, MasksEveryOccurrenceOfALongEnoughSecret) {
    EXPECT_EQ(WithoutSecret("530 s3cret! is wrong, s3cret!", "s3cret!").str(), "530 *** is wrong, ***");
    EXPECT_EQ(WithoutSecret("530 Login incorrect.", "s3cret!").str(), "530 Login incorrect.");
    EXPECT_EQ(WithoutSecret("530 abc", "abc").str(), "530 abc");
    EXPECT_EQ(WithoutSecret("anything", "").str(), "anything");
}

}  // namespace
}  // namespace tarvel::transfer
