// The protocol trace: how a command and a reply read in it, and a whole
// session against a real server as a person would see it, the password
// never in it.
#include "inet/protocol_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/ftp_server.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FtpServer;

TEST(ProtocolTraceLines, SecretsAreMaskedAndControlsEscaped) {
    const struct {
        const char* command;
        const char* line;
    } cases[] = {
        {"USER tester", "> USER tester"},
        {"PASS s3cret", "> PASS ****"},
        {"pass s3cret", "> PASS ****"},
        {"PASS", "> PASS ****"},
        {"ACCT billing-77", "> ACCT ****"},
        {"PASSIVE x", "> PASSIVE x"},  // another word, not a password
        {"RETR a\x1b]0;title\x07.zip", "> RETR a\\x1b]0;title\\x07.zip"},
        {"RETR 中文\\a.zip", "> RETR 中文\\\\a.zip"},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandTraceLine(c.command), c.line) << c.command;
}

TEST(ProtocolTraceLines, EachReplyLineIsOneTraceLine) {
    std::vector<std::string> lines;
    const ScopedTraceSink sink([&](std::string_view line) { lines.emplace_back(line); });
    TraceReply("211-Features:\r\n MDTM\r\n211 End\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"< 211-Features:", "<  MDTM", "< 211 End"}));
}

// A server may echo the password in its answer to PASS: the trace masks it
// there where it stands as a token of its own, and leaves the same letters
// inside other words.
TEST(ProtocolTraceLines, APasswordEchoedInTheReplyToPassIsMasked) {
    std::vector<std::string> lines;
    const ScopedTraceSink sink([&](std::string_view line) { lines.emplace_back(line); });
    TraceCommand("PASS secret123");
    TraceReply("530-Login incorrect for secret123.\r\n530 user='secret123'\r\n");
    TraceCommand("PASS p");
    TraceReply("530 Connection reset by peer\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"> PASS ****", "< 530-Login incorrect for ***.", "< 530 user='***'",
                                               "> PASS ****", "< 530 Connection reset by peer"}));
}

// Every sink (the terminal of --verbose, the tool's transcript) gets lines it
// can show as they are: what a server sent cannot act through them.
TEST(ProtocolTraceLines, NothingTheServerSentActsOnWhatShowsIt) {
    std::vector<std::string> lines;
    const ScopedTraceSink sink([&](std::string_view line) { lines.emplace_back(line); });
    TraceReply("220 \x1b[2J\x07\xc2\x9b\x9b\xe2\x80\xae\\x1b 歡迎\r\n");
    TraceEvent("cut\rhere");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"< 220 \\x1b[2J\\x07\\u009b\\x9b\\u202e\\\\x1b 歡迎", "* cut\\x0dhere"}));
}

TEST(ProtocolTraceSession, ShowsTheWholeDialogueButNeverThePassword) {
    FtpServer server;
    server.WriteFile("traced.bin", BinaryPattern(70000));
    std::mutex mutex;
    std::vector<std::string> lines;
    {
        const ScopedTraceSink sink([&](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
        Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        Handle connection(InternetConnectA(session.get(), server.host().c_str(), server.port(), server.user().c_str(),
                                           server.password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0));
        ASSERT_TRUE(connection) << GetLastError();
        Handle file(FtpOpenFileA(connection.get(), "traced.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0));
        ASSERT_TRUE(file) << GetLastError();
        std::string content;
        EXPECT_TRUE(ReadAll(file.get(), content, 16 * 1024));
    }
    const auto has = [&](const std::string& wanted) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(wanted); });
    };
    const std::vector<std::string> expected = {"* Connected to 127.0.0.1 port ",
                                               "< 220 ",
                                               "> USER " + server.user(),
                                               "> PASS ****",
                                               "< 230 ",
                                               "* Data connection to port ",
                                               "> RETR traced.bin",
                                               "< 1",  // 125 or 150

                                               "* Data transfer: transferring -> data ended",
                                               "< 226 ",
                                               "* Data transfer: confirmed -> closed"};
    for (const std::string& wanted : expected) EXPECT_TRUE(has(wanted)) << wanted;
    for (const std::string& line : lines) EXPECT_EQ(line.find(server.password()), std::string::npos) << line;
    // Nothing once the sink is gone.
    const std::size_t seen = lines.size();
    TraceEvent("after");
    EXPECT_EQ(lines.size(), seen);
}

}  // namespace
}  // namespace tarvel::inet::testing
