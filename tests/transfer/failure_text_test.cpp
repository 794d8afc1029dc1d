// The failure message of a transfer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "transfer/failure_text.h"

namespace tarvel::transfer {
namespace {

// A code shows its number, then what it means and the library's reason when
// there are any; 12003 shows the server's reply in their place, as it came.
struct FailureCase {
    UINT message;
    DWORD code;
    const char* reply;
    const char* reason;
    const char* text;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.message << " with " << c.code; }
class FailureTextTest : public testing::TestWithParam<FailureCase> {};
TEST_P(FailureTextTest, CodeOrServerReplyInPlaceOfPercentOne) {
    const auto& c = GetParam();
    EXPECT_EQ(FailureText(c.message, c.code, c.reply, c.reason).str(), c.text);
}
INSTANTIATE_TEST_SUITE_P(
    Table, FailureTextTest,
    testing::Values(
        // The code alone: its number and what it means.
        FailureCase{114, 12157, nullptr, nullptr, "連線至伺服器發生錯誤：12157 (無法建立加密連線)"},
        FailureCase{114, 1460, nullptr, "", "連線至伺服器發生錯誤：1460 (作業逾時)"},
        FailureCase{110, 2, nullptr, nullptr, "檔案開啟錯誤：2 (找不到檔案)"},
        FailureCase{126, 12030, nullptr, nullptr, "檔案上傳錯誤 12030 (連線已中斷)"},
        // The code with the library's reason after what it means.
        FailureCase{114, 12045, nullptr, "self-signed certificate in certificate chain",
                    "連線至伺服器發生錯誤：12045 (伺服器憑證不受信任：self-signed certificate in certificate chain)"},
        FailureCase{116, 12157, nullptr, "decryption failed or bad record mac",
                    "檔案下載錯誤：12157 (無法建立加密連線：decryption failed or bad record mac)"},
        // A code without a description: the number, with a reason if there is one.
        FailureCase{113, 0, nullptr, nullptr, "檔案下載錯誤：0"},
        FailureCase{142, 0x80000005u, nullptr, nullptr, "無法建立執行緒 -2147483643"},
        FailureCase{114, 12345, nullptr, "odd", "連線至伺服器發生錯誤：12345 (odd)"},
        // The server's reply, unchanged, and no reason beside it.
        FailureCase{110, 12003, "550 No such file.\r\n", nullptr, "檔案開啟錯誤：\n550 No such file.\r\n"},
        FailureCase{126, 12003, "", "ignored", "檔案上傳錯誤 \n"},
        FailureCase{116, 12003, "426 %1 aborted%", nullptr, "檔案下載錯誤：\n426 %1 aborted%"}));

// Messages that take the code alone (a local file's, the refused REST) show
// 12003 as a number like any other, with what it means.
TEST(DecimalCode, SignedDecimalForEveryCode) {
    EXPECT_EQ(DecimalCode(0).str(), "0");
    EXPECT_EQ(DecimalCode(kExtendedError).str(), "12003");
    EXPECT_EQ(DecimalCode(0xFFFFFFFFu).str(), "-1");
    EXPECT_EQ(CodeText(kExtendedError).str(), "12003 (伺服器回報錯誤)");
    EXPECT_EQ(CodeText(112).str(), "112 (磁碟空間不足)");  // ENOSPC, as the kernel layer reports it
}

// An echoed password is masked where it stands as a token of its own; the
// same letters inside other words, and a password too short to tell from
// them, leave the reply readable.
TEST(WithoutSecret, MasksThePasswordWhereItStandsAlone) {
    const struct {
        const char* text;
        const char* secret;
        const char* shown;
    } cases[] = {
        {"530 Login incorrect for secret123", "secret123", "530 Login incorrect for ***"},
        {"530 Login incorrect for secret123.\r\n", "secret123", "530 Login incorrect for ***.\r\n"},
        {"530 s3cret! is wrong, s3cret!", "s3cret!", "530 *** is wrong, ***"},
        {"530 pass='hunter2' user=\"hunter2\" pw:hunter2 (hunter2)", "hunter2",
         "530 pass='***' user=\"***\" pw:*** (***)"},
        {"530 密碼 abc 錯誤", "abc", "530 密碼 *** 錯誤"},
        {"530 abc is wrong", "abc", "530 *** is wrong"},
        {"secret123", "secret123", "***"},
        {"426 Connection reset by peer", "p", "426 Connection reset by peer"},
        {"426 Connection reset by peer", "peer", "426 Connection reset by ***"},
        {"550 x, xx", "x", "550 x, xx"},                       // too short to mask
        {"550 11 of 111 files", "11", "550 11 of 111 files"},  // too short to mask
        {"550 secret1234 and xsecret123", "secret123", "550 secret1234 and xsecret123"},
        {"530 密碼secret123錯誤", "secret123", "530 密碼***錯誤"},  // Chinese text runs on without spaces
        {"530 密碼錯誤 密碼", "密碼", "530 密碼錯誤 ***"},
        {"530 s3cret!x", "s3cret!", "530 ***x"},
        {"530 Login incorrect.", "s3cret!", "530 Login incorrect."},
        {"aaaa aaa", "aaa", "aaaa ***"},
        {"anything", "", "anything"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutSecret(c.text, c.secret).str(), c.shown) << c.text << " / " << c.secret;
    }
}

// `count` lines "<code>-line <n>" with the given line end.
std::string Lines(int count, const std::string& lineEnd) {
    std::string text;
    for (int n = 1; n <= count; ++n) text += "550-line " + std::to_string(n) + lineEnd;
    return text;
}

struct BoundCase {
    const char* name;
    std::string reply;
    std::string shown;
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
class BoundedReplyTest : public testing::TestWithParam<BoundCase> {};
TEST_P(BoundedReplyTest, KeepsAFewLinesAndKilobytesAndMarksTheCut) {
    const auto& c = GetParam();
    EXPECT_EQ(BoundedReply(c.reply).str(), c.shown);
}
const std::string kChinese = "中";  // three bytes in UTF-8
INSTANTIATE_TEST_SUITE_P(
    Table, BoundedReplyTest,
    testing::Values(BoundCase{"Empty", "", ""},
                    BoundCase{"OneShortLine", "550 No such file.\r\n", "550 No such file.\r\n"},
                    BoundCase{"EightLinesCrLf", Lines(8, "\r\n"), Lines(8, "\r\n")},
                    BoundCase{"NineLinesCrLf", Lines(9, "\r\n"), Lines(8, "\r\n") + "…"},
                    BoundCase{"NineLinesLf", Lines(9, "\n"), Lines(8, "\n") + "…"},
                    BoundCase{"NinthLineUnended", Lines(8, "\r\n") + "550 end", Lines(8, "\r\n") + "…"},
                    BoundCase{"ExactlyTheBytes", std::string(2048, 'a'), std::string(2048, 'a')},
                    BoundCase{"OneLongLine", std::string(3000, 'a') + "\r\n", std::string(2048, 'a') + "…"},
                    BoundCase{"FewLinesTooManyBytes", Lines(2, "\r\n") + std::string(3000, 'b'),
                              Lines(2, "\r\n") + std::string(2048 - Lines(2, "\r\n").size(), 'b') + "…"},
                    BoundCase{"CutBeforeACharacterItWouldSplit", std::string(2047, 'a') + kChinese + "tail",
                              std::string(2047, 'a') + "…"},
                    BoundCase{"CutAfterACharacterItKeepsWhole", std::string(2045, 'a') + kChinese + "tail",
                              std::string(2045, 'a') + kChinese + "…"},
                    BoundCase{"CutNeverBetweenCrAndLf", std::string(2047, 'a') + "\r\n550 end\r\n",
                              std::string(2047, 'a') + "…"},
                    BoundCase{"BytesThatAreNoUtf8", std::string(3000, '\x80'), std::string(2045, '\x80') + "…"}));

TEST(ReplyToShow, MasksBeforeItCutsSoNoPartOfTheSecretShows) {
    const std::string reply = std::string(2044, 'a') + " s3cret " + std::string(100, 'b');
    EXPECT_EQ(ReplyToShow(reply, "s3cret").str(), std::string(2044, 'a') + " ***…");
    // Nothing to mask: only the bound.
    EXPECT_EQ(ReplyToShow(reply, "").str(), std::string(2044, 'a') + " s3c…");
    EXPECT_EQ(ReplyToShow("530 Password p4w is wrong.\r\n", "p4w").str(), "530 Password *** is wrong.\r\n");
}

}  // namespace
}  // namespace tarvel::transfer
