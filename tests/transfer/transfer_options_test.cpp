// The command line of the ftp-transfer example.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/transfer_options.h"

namespace tarvel::cli {
namespace {

std::optional<TransferOptions> Parse(std::vector<std::string> args, std::string& error) {
    return ParseTransferOptions(args, error);
}

TEST(TransferOptions, EveryOptionReachesItsField) {
    setenv("TARVEL_TEST_FTP_PASSWORD", "pa ss", 1);
    std::string error;
    const auto options = Parse({"--upload",
                                "--host",
                                "127.0.0.1",
                                "--port=2121",
                                "--user",
                                "u",
                                "--password-env",
                                "TARVEL_TEST_FTP_PASSWORD",
                                "--remote",
                                "/r",
                                "--local",
                                "/l",
                                "--ascii",
                                "--active",
                                "--no-ask",
                                "--preconfig",
                                "--proxy",
                                "socks=h:1",
                                "--rate-cap",
                                "2.5",
                                "--resume",
                                "4294967295",
                                "--connect-wait",
                                "500",
                                "--tls",
                                "--ca-file",
                                "/etc/ca.pem",
                                "--retries",
                                "7",
                                "--stall",
                                "5",
                                "--connections",
                                "3",
                                "--verify-with",
                                "/etc/keys"},
                               error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->upload && options->ascii && options->active && options->noAsk && options->preconfig);
    EXPECT_EQ(options->host, "127.0.0.1");
    EXPECT_EQ(options->port, 2121);
    EXPECT_EQ(options->user, "u");
    EXPECT_EQ(options->password, "pa ss");
    EXPECT_EQ(options->remotePath, "/r");
    EXPECT_EQ(options->localPath, "/l");
    EXPECT_EQ(options->proxy, "socks=h:1");
    EXPECT_DOUBLE_EQ(options->rateCap, 2.5);
    EXPECT_EQ(options->resumeOffset, 4294967295u);
    EXPECT_EQ(options->connectWaitMs, 500u);
    EXPECT_TRUE(options->tls);
    EXPECT_EQ(options->caFile, "/etc/ca.pem");
    EXPECT_EQ(options->retries, 7u);
    EXPECT_EQ(options->stallSeconds, 5u);
    EXPECT_EQ(options->connections, 3u);
    EXPECT_EQ(options->verifyWith, "/etc/keys");
}

TEST(TransferOptions, DownloadConnectionsAndContinue) {
    std::string error;
    const auto plain = Parse({"--host", "h", "--remote", "r", "--local", "l"}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->connections, 1u);
    EXPECT_FALSE(plain->continueDownload);
    const auto given = Parse({"--host", "h", "--remote", "r", "--local", "l", "--connections=16", "--continue"}, error);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->connections, 16u);
    EXPECT_TRUE(given->continueDownload);
}

TEST(TransferOptions, PasswordFileFirstLineWithoutLineEnd) {
    const std::string path = testing::TempDir() + "ftp_transfer_password";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("secret word\r\nsecond line\n", f);
    std::fclose(f);
    std::string error;
    const auto options = Parse({"--host", "h", "--remote", "r", "--local", "l", "--password-file", path}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->password, "secret word");
    std::remove(path.c_str());
}

struct UsageCase {
    std::vector<std::string> args;
    const char* errorPart;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.errorPart; }
class TransferUsageTest : public testing::TestWithParam<UsageCase> {};
TEST_P(TransferUsageTest, RefusedWithAClearMessage) {
    unsetenv("TARVEL_TEST_UNSET_VARIABLE");
    std::string error;
    EXPECT_FALSE(Parse(GetParam().args, error));
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}
INSTANTIATE_TEST_SUITE_P(
    Table, TransferUsageTest,
    testing::Values(
        UsageCase{{"--remote", "r", "--local", "l"}, "--host is required"},
        UsageCase{{"--host", "h", "--local", "l"}, "--remote is required"},
        UsageCase{{"--host", "h", "--remote", "r"}, "--local is required"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--password", "x"},
                  "not taken from the command line"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--password-env", "A", "--password-file", "B"},
                  "not both"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--password-env", "TARVEL_TEST_UNSET_VARIABLE"},
                  "is not set"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--password-file", "/nonexistent/pw"},
                  "cannot read"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--port", "65536"}, "--port"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--port", "0"}, "--port"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--resume", "4294967296"}, "--resume"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--rate-cap", "fast"}, "--rate-cap"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--retries", "-1"}, "--retries"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--stall", "soon"}, "--stall"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--connections", "0"},
                  "--connections wants a number from 1 to 16, not '0'"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--connections", "17"},
                  "--connections wants a number from 1 to 16, not '17'"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--connections", "-2"}, "--connections"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--connections", "4x"}, "--connections"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--connections"}, "needs a value"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--continue=yes"}, "takes no value"},
        UsageCase{{"--upload", "--host", "h", "--remote", "r", "--local", "l", "--continue"},
                  "--continue is for a download, not with --upload"},
        UsageCase{{"--host"}, "needs a value"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--ascii=1"}, "takes no value"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "extra"}, "unknown argument"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--ca-file", "ca.pem"},
                  "--ca-file goes with --tls"}));

}  // namespace
}  // namespace tarvel::cli
