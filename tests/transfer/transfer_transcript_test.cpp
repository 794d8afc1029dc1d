// What crosses the wire: for each kind of transfer the dialog makes, the exact
// command lines the real server received, in order, from the login to QUIT,
// so that the order of TYPE, the size probe, the data connection's set-up,
// REST and RETR/STOR cannot drift unnoticed. The password shows masked; the
// port in PORT and EPRT, which changes from run to run, is checked for its
// form and then written as <port>.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/application.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

struct TranscriptCase {
    const char* name;
    BOOL download;
    BOOL passive;
    BOOL binary;
    DWORD resumeOffset;  // the part already at the destination when not 0
    std::vector<std::string> expected;
};
void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.name; }

// The address in PORT and EPRT stays; a well-formed port becomes <port>.
std::string WithoutThePort(const std::string& line) {
    static const std::regex port(R"(PORT (\d+,\d+,\d+,\d+),(\d+),(\d+))");
    static const std::regex eprt(R"(EPRT \|([12])\|([^|]+)\|(\d+)\|)");
    std::smatch parts;
    if (std::regex_match(line, parts, port) && std::stoi(parts[2]) < 256 && std::stoi(parts[3]) < 256) {
        return "PORT " + parts[1].str() + ",<port>";
    }
    if (std::regex_match(line, parts, eprt) && std::stol(parts[3]) > 0 && std::stol(parts[3]) < 65536) {
        return "EPRT |" + parts[1].str() + "|" + parts[2].str() + "|<port>|";
    }
    return line;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

class TranscriptTest : public TransferTest, public testing::WithParamInterface<TranscriptCase> {
public:
    // Each case has a server of its own, so the log holds its commands alone.
    static void SetUpTestSuite() { tarvel::ui::EnsureApplication(); }
    static void TearDownTestSuite() {}

protected:
    void SetUp() override {
        TransferTest::SetUp();
        FtpServerOptions options;
        options.commandLog = m_localDir / "commands.log";
        options.commandLogLines = true;
        m_server = std::make_unique<FtpServer>(options);
    }
    void TearDown() override {
        m_server.reset();
        TransferTest::TearDown();
    }

    void Aim(CFTPTransferDlg& dialog, const TranscriptCase& c, const std::string& name) const {
        if (c.download) {
            AimDownload(dialog, name, *m_server);
        } else {
            AimUpload(dialog, name, *m_server);
        }
        dialog.m_bPassiveMode = c.passive;
        dialog.m_bBinaryMode = c.binary;
        dialog.m_dwResumeOffset = c.resumeOffset;
        dialog.m_bAskBeforeReplace = c.resumeOffset == 0;
    }

    // The server's log once the control connection has closed (the client's
    // QUIT is handled after the dialog has gone), at most 60 s later.
    std::vector<std::string> Transcript() const {
        std::vector<std::string> lines;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            lines = m_server->ReceivedCommands();
            if (!lines.empty() && lines.back() == "(closed)") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        for (auto& line : lines) line = WithoutThePort(line);
        return lines;
    }

    std::unique_ptr<FtpServer> m_server;
};

TEST_P(TranscriptTest, CommandsTheServerReceived) {
    const auto& c = GetParam();
    const std::string name = std::string(c.name) + (c.binary ? ".bin" : ".txt");
    const std::string content = c.binary ? Pattern(40000, 31) : std::string("one\ntwo\n");
    const std::string before = content.substr(0, c.resumeOffset);
    if (c.download) {
        m_server->WriteFile(name, content);
        if (c.resumeOffset != 0) WriteLocal(Local(name), before);
    } else {
        WriteLocal(Local(name), content);
        if (c.resumeOffset != 0) m_server->WriteFile(name, before);
    }
    TestTransferDlg dialog;
    Aim(dialog, c, name);
    ASSERT_EQ(m_driver.Run(dialog), IDOK) << dialog.m_strFailure.GetString();
    const std::vector<std::string> transcript = Transcript();
    EXPECT_EQ(Joined(transcript), Joined(c.expected));
}

// Every case is one control connection: the login, the lines that differ,
// QUIT.
std::vector<std::string> Session(std::vector<std::string> lines) {
    lines.insert(lines.begin(), {"(connected)", "USER tester", "PASS ****"});
    lines.insert(lines.end(), {"QUIT", "(closed)"});
    return lines;
}

// The dialog asks the library for REST itself and takes it as accepted only on
// 350; the library then repeats it right after the data connection's set-up,
// so that nothing stands between REST and RETR/STOR. A resumed transfer runs
// under TYPE I even when ASCII was asked for (the line ends are converted
// locally). Without a replace question to ask (the resumed upload), nothing
// probes the remote file.
INSTANTIATE_TEST_SUITE_P(
    Transfers, TranscriptTest,
    testing::Values(TranscriptCase{"download", TRUE, TRUE, TRUE, 0,
                                   Session({"MLST /download.bin", "TYPE I", "EPSV", "RETR /download.bin"})},
                    TranscriptCase{"upload", FALSE, TRUE, TRUE, 0,
                                   Session({"MLST /upload.bin", "TYPE I", "EPSV", "STOR /upload.bin"})},
                    TranscriptCase{"resumed_download", TRUE, TRUE, TRUE, 15000,
                                   Session({"MLST /resumed_download.bin", "TYPE I", "REST 15000", "EPSV", "REST 15000",
                                            "RETR /resumed_download.bin"})},
                    TranscriptCase{"resumed_upload", FALSE, TRUE, TRUE, 15000,
                                   Session({"TYPE I", "REST 15000", "EPSV", "REST 15000", "STOR /resumed_upload.bin"})},
                    TranscriptCase{"active_download", TRUE, FALSE, TRUE, 0,
                                   Session({"MLST /active_download.bin", "TYPE I", "PORT 127,0,0,1,<port>",
                                            "RETR /active_download.bin"})},
                    TranscriptCase{"ascii_download", TRUE, TRUE, FALSE, 0,
                                   Session({"MLST /ascii_download.txt", "TYPE A", "EPSV", "RETR /ascii_download.txt"})},
                    TranscriptCase{"resumed_ascii_download", TRUE, TRUE, FALSE, 4,
                                   Session({"MLST /resumed_ascii_download.txt", "TYPE I", "REST 4", "EPSV", "REST 4",
                                            "RETR /resumed_ascii_download.txt"})}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tarvel::test
