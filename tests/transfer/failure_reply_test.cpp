// What a failure message shows of a server's reply: an echoed password
// masked (a short one too), the same letters inside other words left as they
// are, and a huge reply cut to a few lines.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

constexpr const char* kShortPassword = "p4w";

// A peer that logs in with any password and echoes it in the reply to `verb`.
struct EchoCase {
    const char* verb;
    const char* reply;
    const char* shown;
};
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.verb; }
class EchoedPasswordTest : public TransferTest, public testing::WithParamInterface<EchoCase> {};

TEST_P(EchoedPasswordTest, ShortPasswordIsMaskedInTheFailureMessage) {
    const EchoCase& c = GetParam();
    FakeFtpPeer peer([&c](FakeFtpPeer::Session& session) {
        std::string password;
        const auto echo = [&](FakeFtpPeer::Session& s, const std::string&) {
            s.Send(std::string(c.reply) + password + " is wrong.\r\n");
            return false;
        };
        const auto remember = [&](FakeFtpPeer::Session& s, const std::string& line) {
            password = line.substr(5);
            return std::string(c.verb) == "PASS" ? echo(s, line) : s.Send("230 Logged in.\r\n");
        };
        ServeCommands(session, {{"PASS", remember}, {c.verb, echo}});
    });
    TestTransferDlg dialog;
    AimDownload(dialog, "echo.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    dialog.m_strPassword = kShortPassword;
    dialog.m_dwResumeOffset = 10;  // REST is sent only when resuming
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], c.shown);
}
INSTANTIATE_TEST_SUITE_P(Replies, EchoedPasswordTest,
                         testing::Values(EchoCase{"PASS", "530 Password ",
                                                  "連線至伺服器發生錯誤：\n530 Password *** is wrong.\n"},
                                         EchoCase{"REST", "502 No restart for ",
                                                  "伺服器回應不支援續傳 502 No restart for *** is wrong.\n"}));

// The password "p" is in "peer", but nothing there echoes it: the reply
// reads as the server sent it.
TEST_F(TransferTest, APasswordInsideOtherWordsIsNotMasked) {
    FakeFtpPeer peer([](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"RETR", ReplyWith("426 Connection reset by peer.\r\n")}});
    });
    TestTransferDlg dialog;
    AimDownload(dialog, "peer.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    dialog.m_strPassword = "p";
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_NE(m_driver.BoxTexts()[0].find("426 Connection reset by peer."), std::string::npos)
        << m_driver.BoxTexts()[0];
}

TEST_F(TransferTest, HugeServerReplyIsCutInTheFailureMessage) {
    // 999 lines of 8000 characters: about 8 MB in one error reply.
    const std::string line(8000, 'x');
    FakeFtpPeer peer([&line](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"RETR", [&line](FakeFtpPeer::Session& s, const std::string&) {
                                     std::string reply;
                                     for (int n = 1; n < 999; ++n) reply += "550-" + line + "\r\n";
                                     reply += "550 " + line + "\r\n";
                                     return s.Send(reply);
                                 }}});
    });
    TestTransferDlg dialog;
    AimDownload(dialog, "huge.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    const std::string shown = "檔案開啟錯誤：\n550-" + line.substr(0, 2044) + "…";
    EXPECT_EQ(dialog.m_strFailure.str(), shown);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], shown);
    EXPECT_FALSE(std::filesystem::exists(Local("huge.bin")));
}

}  // namespace
}  // namespace tarvel::test
