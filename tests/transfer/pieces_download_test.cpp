// Downloads over several connections against the real server: the file
// arrives byte for byte whichever connection fetched which piece; a server
// that allows fewer connections leaves the run on those it allows; and
// where pieces cannot pay (a small file, ASCII) one connection is used.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/application.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

class PiecesTest : public TransferTest {
public:
    static void SetUpTestSuite() { tarvel::ui::EnsureApplication(); }
    static void TearDownTestSuite() {}

protected:
    // A server of the test's own that logs every command line, with each
    // data connection held to `bytesPerSecond` (the way public servers
    // limit one connection) and at most `perAddress` control connections.
    void StartServer(long bytesPerSecond, int perAddress = 0) {
        FtpServerOptions options;
        options.commandLog = m_localDir / "commands.log";
        options.commandLogLines = true;
        options.throttleBytesPerSecond = bytesPerSecond;
        options.maxConnectionsPerAddress = perAddress;
        m_server = std::make_unique<FtpServer>(options);
    }
    void TearDown() override {
        m_server.reset();
        TransferTest::TearDown();
    }

    // The command lines the server received that begin with `verb`, once
    // every control connection has closed (at most 60 s later).
    std::vector<std::string> Commands(const std::string& verb) const {
        std::vector<std::string> lines;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            lines = m_server->ReceivedCommands();
            const auto opened = std::count(lines.begin(), lines.end(), "(connected)");
            const auto closed = std::count(lines.begin(), lines.end(), "(closed)");
            if (opened != 0 && opened == closed) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        std::vector<std::string> matching;
        for (const std::string& line : lines) {
            if (line.rfind(verb, 0) == 0) matching.push_back(line);
        }
        return matching;
    }

    std::unique_ptr<FtpServer> m_server;
};

TEST_F(PiecesTest, ALargeFileArrivesWholeOverSeveralConnections) {
    StartServer(4 * kMiB);
    const std::string content = Pattern(20 * kMiB + 12345, 7);
    m_server->WriteFile("big.zip", content);
    TestTransferDlg dialog;
    AimDownload(dialog, "big.zip", *m_server);
    dialog.m_dwConnections = 4;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(SameBytes(ReadLocal(Local("big.zip")), content));
    EXPECT_EQ(NamesIn(m_localDir), (std::vector<std::string>{"big.zip", "commands.log"}));
    // Four logins, and every piece but the first begins at its own offset.
    EXPECT_EQ(Commands("USER").size(), 4U);
    EXPECT_GE(Commands("RETR").size(), 4U);
    EXPECT_GE(Commands("REST").size(), 3U);
}

TEST_F(PiecesTest, AServerThatAllowsFewerConnectionsLeavesTheRunOnThoseItAllows) {
    StartServer(8 * kMiB, 2);
    const std::string content = Pattern(24 * kMiB + 1, 8);
    m_server->WriteFile("limited.zip", content);
    TestTransferDlg dialog;
    AimDownload(dialog, "limited.zip", *m_server);
    dialog.m_dwConnections = 8;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(SameBytes(ReadLocal(Local("limited.zip")), content));
}

struct OneConnectionCase {
    const char* name;
    std::size_t size;
    BOOL binary;
};

TEST_F(PiecesTest, OneConnectionWherePiecesCannotPay) {
    StartServer(0);
    const std::vector<OneConnectionCase> cases = {
        {"smaller than two pieces", 8 * kMiB - 1, TRUE},
        {"ASCII", 9 * kMiB, FALSE},
    };
    for (const OneConnectionCase& c : cases) {
        const std::string content(c.size, 'a');
        m_server->WriteFile("one.txt", content);
        TestTransferDlg dialog;
        AimDownload(dialog, "one.txt", *m_server);
        dialog.m_bBinaryMode = c.binary;
        dialog.m_bAskBeforeReplace = FALSE;
        dialog.m_dwConnections = 4;
        EXPECT_EQ(m_driver.Run(dialog), IDOK) << c.name;
        EXPECT_EQ(ReadLocal(Local("one.txt")).size(), c.size) << c.name;
    }
    EXPECT_EQ(Commands("USER").size(), cases.size());
    EXPECT_TRUE(Commands("REST").empty());
}

TEST_F(PiecesTest, CancelEndsEveryConnectionAndLeavesNothing) {
    StartServer(1 * kMiB);
    m_server->WriteFile("slow.zip", Pattern(32 * kMiB, 9));
    TestTransferDlg dialog;
    AimDownload(dialog, "slow.zip", *m_server);
    dialog.m_dwConnections = 4;
    m_driver.Then([&] {
        // The caption shows the percentage once bytes have come.
        if (WindowText(dialog.m_hWnd).rfind("已完成", 0) != 0) return false;
        return ClickItem(dialog, IDCANCEL);
    });
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"commands.log"});
    EXPECT_EQ(Commands("USER").size(), 4U);  // and every one of them closed
}

}  // namespace
}  // namespace tarvel::test
