// A transfer is complete only when what arrived matches what the server
// said: a binary download that ends short of or beyond the size the server
// announced, or a restart the server accepted and then ignored, fails like
// any broken download; a server that never stops announcing ends the dialog.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

constexpr int kFileSize = 10000;

// RETR answered with `opening`, then `data` on the data connection, then `final` (if any).
CommandHandler Retrieve(std::string opening, std::string data, std::string final) {
    return [=](FakeFtpPeer::Session& s, const std::string&) {
        s.Send(opening);
        if (!s.AcceptData()) return false;
        s.SendData(data);
        s.CloseData();
        return final.empty() || s.Send(final);
    };
}

struct LengthCase {
    const char* name;
    std::string data;  // sent from the offset asked for, or from 0 where the server ignores REST
    DWORD resumeOffset;
    BOOL binary;
    bool sizeAnnounced;
    INT_PTR result;
    bool emptyDataAnswer = false;                        // RETR answered 226 at once, the data connection closed empty
    std::string mlstReply = "500 Unknown command.\r\n";  // the size then comes from SIZE
};

class TransferIntegrityTest : public TransferTest, public testing::WithParamInterface<LengthCase> {};

TEST_P(TransferIntegrityTest, DownloadEndsExactlyWhereTheServerSaidOrFails) {
    const LengthCase& c = GetParam();
    const std::string remote = Pattern(kFileSize, 41);
    const std::string earlier = remote.substr(0, c.resumeOffset);
    if (c.resumeOffset != 0) WriteLocal(Local("pkg.bin"), earlier);
    std::map<std::string, CommandHandler> handlers{
        {"MLST", ReplyWith(c.mlstReply)},
        {"SIZE", ReplyWith(c.sizeAnnounced ? "213 " + std::to_string(kFileSize) + "\r\n" : "550 Not here.\r\n")},
        {"RETR", c.emptyDataAnswer
                     ? Retrieve("226 Transfer complete.\r\n", "", "")
                     : Retrieve("150 Opening data connection.\r\n", c.data, "226 Transfer complete.\r\n")},
    };
    FakeFtpPeer peer([&](FakeFtpPeer::Session& session) { ServeCommands(session, handlers); });
    TestTransferDlg dialog;
    AimDownload(dialog, "pkg.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    dialog.m_bBinaryMode = c.binary;
    dialog.m_bAskBeforeReplace = FALSE;
    dialog.m_dwResumeOffset = c.resumeOffset;
    EXPECT_EQ(m_driver.Run(dialog), c.result);
    if (c.result == IDOK) {
        EXPECT_TRUE(m_driver.BoxTexts().empty());
        EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.bin")), earlier + c.data));
        return;
    }
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案下載錯誤：\n檔案長度 ", 0), 0u) << m_driver.BoxTexts()[0];
    EXPECT_NE(m_driver.BoxTexts()[0].find("與伺服器公布的大小 10000 位元組不符"), std::string::npos)
        << m_driver.BoxTexts()[0];
    // Dropped exactly as any failed download: gone, or back to what was there before the offset.
    if (c.resumeOffset == 0) {
        EXPECT_FALSE(std::filesystem::exists(Local("pkg.bin")));
    } else {
        EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.bin")), earlier));
    }
}

const std::string kWhole = Pattern(kFileSize, 41);

INSTANTIATE_TEST_SUITE_P(
    Lengths, TransferIntegrityTest,
    testing::Values(LengthCase{"whole", kWhole, 0, TRUE, true, IDOK},
                    LengthCase{"half then 226", kWhole.substr(0, kFileSize / 2), 0, TRUE, true, IDCANCEL},
                    LengthCase{"more than announced", kWhole + Pattern(3000, 42), 0, TRUE, true, IDCANCEL},
                    LengthCase{"226 and no data", "", 0, TRUE, true, IDCANCEL, true},
                    LengthCase{"REST accepted, sent from byte 0", kWhole, 4000, TRUE, true, IDCANCEL},
                    LengthCase{"resumed, the rest", kWhole.substr(4000), 4000, TRUE, true, IDOK},
                    // Line-end conversion makes sizes differ by design; without a size there is no measure.
                    LengthCase{"ASCII, shorter than the size", kWhole.substr(0, 7000), 0, FALSE, true, IDOK},
                    LengthCase{"no size answer, half", kWhole.substr(0, kFileSize / 2), 0, TRUE, false, IDOK},
                    // A link's listed size is the link's own, no measure of the file it names.
                    LengthCase{
                        "a link", kWhole, 0, TRUE, true, IDOK, false,
                        "250-Listing pkg.bin\r\n type=OS.unix=slink:/srv/real.bin;size=15; pkg.bin\r\n250 End.\r\n"}),
    [](const testing::TestParamInfo<LengthCase>& testCase) {
        std::string name = testCase.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// A server that announces without end, wherever: the dialog ends with the
// failure of that step instead of waiting for ever.
TEST_F(TransferTest, EndlessPreliminaryRepliesEndTheDialog) {
    // Bounded well past the time-outs, so that a dialog that would never end fails rather than hangs.
    const auto flood = [](FakeFtpPeer::Session& s, const std::string&) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end && s.Send("150 Still opening.\r\n")) {}
        return false;
    };
    struct Case {
        const char* name;
        const char* verb;
        const char* message;
    };
    for (const Case& c : {Case{"greeting", "", "連線至伺服器發生錯誤：12030 (連線已中斷)"},
                          Case{"after RETR", "RETR", "檔案下載錯誤：12030 (連線已中斷)"}}) {
        SCOPED_TRACE(c.name);
        FakeFtpPeer peer([&](FakeFtpPeer::Session& session) {
            if (*c.verb == '\0') {
                flood(session, "");
                return;
            }
            ServeCommands(session, {{c.verb, flood}});
        });
        TestTransferDlg dialog;
        AimDownload(dialog, "flood.bin");
        dialog.m_strHost = "127.0.0.1";
        dialog.m_nServerPort = peer.port();
        dialog.m_dwConnectWaitMs = 60000;
        DialogDriver driver;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(driver.Run(dialog), IDCANCEL);
        // Ended by the client, not by the peer giving up after its 30 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
        ASSERT_EQ(driver.BoxTexts().size(), 1u);
        EXPECT_EQ(driver.BoxTexts()[0], c.message);
        EXPECT_FALSE(std::filesystem::exists(Local("flood.bin")));
    }
}

}  // namespace
}  // namespace tarvel::test
