// The command line of ftp-transfer: the long options, URLs as curl takes
// them, netrc, and the usage errors.
#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/transfer_options.h"

namespace tarvel::cli {
namespace {

// Takes the arguments by value so each test can pass a braced list. The tests read an empty
// optional as a refusal, and then look for the reason in `error`.
std::optional<TransferOptions> Parse(std::vector<std::string> args, std::string& error) {
    return ParseTransferOptions(args, error);
}

// The value "pa ss" holds a space, so its arrival in `password` shows the variable's text is taken
// whole and not split. It also shows that `--password-env` reads the environment when the
// arguments are parsed.
TEST(TransferOptions, EveryOptionReachesItsField) {
    // The overwrite flag 1 replaces any value a previous run left. The password test further down
    // sets the same variable again for its own value.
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
    // Stops here on a refusal so the checks below never dereference an empty optional.
    ASSERT_TRUE(options) << error;
    // The five value-less flags are checked in one expression, so a failure here does not say
    // which of them was missed.
    EXPECT_TRUE(options->upload && options->ascii && options->active && options->noAsk && options->preconfig);
    EXPECT_EQ(options->host, "127.0.0.1");
    EXPECT_EQ(options->port, 2121);
    EXPECT_EQ(options->user, "u");
    EXPECT_EQ(options->password, "pa ss");
    EXPECT_EQ(options->remotePath, "/r");
    EXPECT_EQ(options->localPath, "/l");
    EXPECT_EQ(options->proxy, "socks=h:1");
    EXPECT_DOUBLE_EQ(options->rateCap, 2.5);
    // 4294967295 is the largest unsigned 32-bit number, the top of the resume range. The usage
    // table refuses 4294967296, one past it.
    EXPECT_EQ(options->resumeOffset, 4294967295u);
    EXPECT_EQ(options->connectWaitMs, 500u);
    EXPECT_TRUE(options->tls);
    EXPECT_EQ(options->caFile, "/etc/ca.pem");
    EXPECT_EQ(options->retries, 7u);
    EXPECT_EQ(options->stallSeconds, 5u);
    EXPECT_EQ(options->connections, 3u);
    EXPECT_EQ(options->verifyWith, "/etc/keys");
}

// Without `--connections` the count is 1, and without `--continue` the flag is false. 16, given in
// the `=` form, is the upper bound: the usage table refuses 0 and 17 with the range in the
// message.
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
    // A fixed name under the test temp folder; the file is removed at the end.
    const std::string path = testing::TempDir() + "ftp_transfer_password";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The first line ends in CR LF. The expected "secret word" shows both the CR and the LF are
    // dropped and the second line is ignored.
    std::fputs("secret word\r\nsecond line\n", f);
    std::fclose(f);
    std::string error;
    const auto options = Parse({"--host", "h", "--remote", "r", "--local", "l", "--password-file", path}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->password, "secret word");
    std::remove(path.c_str());
}

// The parts of a URL, and what -o, -O, --upload FILE and -T make of it.
TEST(TransferOptions, UrlGivesServerFileAndLocalName) {
    struct Case {
        std::vector<std::string> args;
        std::string host;
        WORD port;
        std::string user;
        std::string remote;
        std::string local;
        bool upload;
        bool implicitTls;
    };
    // Worked cases: %20 decodes to a space. A leading %2F makes the remote path absolute, so
    // "/%2Fpub/x" gives "/pub/x". The port defaults to 21 for ftp and 990 for ftps, and the scheme
    // is matched case-insensitively ("FTPS"). A bracketed IPv6 host loses its brackets. -O names
    // the local file after the last decoded path segment, and "--" ends the options so names
    // starting with '-' are taken as operands.
    const Case cases[] = {
        {{"-o", "out.zip", "ftp://alice@files.example:2121/pub/a%20b.zip"},
         "files.example",
         2121,
         "alice",
         "pub/a b.zip",
         "out.zip",
         false,
         false},
        {{"-O", "ftp://h/%2Fpub/%E5%A5%97%E4%BB%B6.zip"}, "h", 21, "", "/pub/套件.zip", "套件.zip", false, false},
        {{"--remote-name", "ftps://[::1]/x/y.bin"}, "::1", 990, "", "x/y.bin", "y.bin", false, true},
        {{"--output=o", "FTPS://h:2990/f"}, "h", 2990, "", "f", "o", false, true},
        {{"--upload", "up.zip", "ftp://h/in/up.zip"}, "h", 21, "", "in/up.zip", "up.zip", true, false},
        {{"-T", "up.zip", "ftp://h/in/up.zip"}, "h", 21, "", "in/up.zip", "up.zip", true, false},
        {{"--upload=up.zip", "ftp://h/in/up.zip"}, "h", 21, "", "in/up.zip", "up.zip", true, false},
        {{"--user", "bob", "-O", "ftp://h/f"}, "h", 21, "bob", "f", "f", false, false},
        {{"--host", "h", "--remote", "/r", "-o", "l"}, "h", 21, "", "/r", "l", false, false},
        {{"--host", "h", "--remote", "/r", "-O"}, "h", 21, "", "/r", "r", false, false},
        {{"--upload", "up.zip", "--host", "h", "--remote", "/r"}, "h", 21, "", "/r", "up.zip", true, false},
        {{"--upload", "--", "-dash.zip", "ftp://h/f"}, "h", 21, "", "f", "-dash.zip", true, false},
        {{"-o", "l", "--", "ftp://h/-f"}, "h", 21, "", "-f", "l", false, false},
    };
    for (const Case& c : cases) {
        // Joins the arguments so each failure message names the command line it came from.
        std::ostringstream trace;
        for (const std::string& arg : c.args) trace << arg << ' ';
        SCOPED_TRACE(trace.str());
        std::string error;
        const auto options = Parse(c.args, error);
        // ASSERT ends the whole test at the first refused case, so later rows are not reached.
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->host, c.host);
        EXPECT_EQ(options->port, c.port);
        EXPECT_EQ(options->user, c.user);
        EXPECT_EQ(options->remotePath, c.remote);
        EXPECT_EQ(options->localPath, c.local);
        EXPECT_EQ(options->upload, c.upload);
        EXPECT_EQ(options->implicitTls, c.implicitTls);
        // None of these rows carries a password or an anonymous drop, so no warning is expected.
        EXPECT_TRUE(options->warnings.empty());
    }
}

// A password in the URL is used, with a warning; one from --password-env wins over it.
TEST(TransferOptions, PasswordInTheUrlIsUsedAndWarnedAbout) {
    // The same `error` string is reused by every parse below without being cleared.
    std::string error;
    const auto inUrl = Parse({"-O", "ftp://u:p%40ss@h/f"}, error);
    ASSERT_TRUE(inUrl) << error;
    EXPECT_EQ(inUrl->user, "u");
    // "%40" decodes to '@' only after the user info is split off at the literal '@', so the
    // password keeps its '@'.
    EXPECT_EQ(inUrl->password, "p@ss");
    ASSERT_EQ(inUrl->warnings.size(), 1u);
    // Only a fragment of the warning is checked, so rewording the rest does not break the test.
    EXPECT_NE(inUrl->warnings.front().find("other users"), std::string::npos);

    // Replaces the value left by the first test, with overwrite on.
    setenv("TARVEL_TEST_FTP_PASSWORD", "from env", 1);
    // The URL still holds password "p", yet the environment value is expected: `--password-env`
    // takes precedence.
    const auto fromEnv = Parse({"--password-env", "TARVEL_TEST_FTP_PASSWORD", "-O", "ftp://u:p@h/f"}, error);
    ASSERT_TRUE(fromEnv) << error;
    EXPECT_EQ(fromEnv->password, "from env");

    // Without a user the login is anonymous: the password is dropped, and said so.
    const auto noUser = Parse({"--password-env", "TARVEL_TEST_FTP_PASSWORD", "-O", "ftp://h/f"}, error);
    // A password given without any user is dropped, and exactly one warning mentioning "anonymous"
    // says so.
    ASSERT_TRUE(noUser) << error;
    ASSERT_EQ(noUser->warnings.size(), 1u);
    EXPECT_NE(noUser->warnings.front().find("anonymous"), std::string::npos);
}

// --netrc-file: the host's login and password from a file its owner alone
// may read; the login the URL names picks the entry.
TEST(TransferOptions, NetrcGivesTheHostsLoginFromAPrivateFile) {
    const std::string path = testing::TempDir() + "ftp_transfer_netrc";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "machine other login x password y\n"
        "machine files.example login alice password \"a secret\"\n"
        "machine files.example login bob password b0b\n"
        "default login anonymous password guest@\n",
        f);
    std::fclose(f);
    // The file is made owner-only before the first parse, because the parser refuses a netrc that
    // others can read.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    std::string error;
    // With no login in the URL, the first "machine" entry for the host (alice) is used. Her quoted
    // password keeps its inner space.
    const auto first = Parse({"--netrc-file", path, "-O", "ftp://files.example/f"}, error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->user, "alice");
    EXPECT_EQ(first->password, "a secret");
    // "FILES.example" still matches "files.example", so hosts are compared without case. The login
    // bob selects the second entry for the same host.
    const auto named = Parse({"--netrc-file", path, "-O", "ftp://bob@FILES.example/f"}, error);
    ASSERT_TRUE(named) << error;
    EXPECT_EQ(named->password, "b0b");
    // No "machine" entry names this host, so the "default" entry supplies the login.
    const auto fallback = Parse({"--netrc-file", path, "-O", "ftp://elsewhere/f"}, error);
    ASSERT_TRUE(fallback) << error;
    EXPECT_EQ(fallback->user, "anonymous");

    // 0644 lets group and others read the file. The parse must then fail with a message naming
    // both the path and the 600 mode to use.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(Parse({"--netrc-file", path, "-O", "ftp://files.example/f"}, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("600"), std::string::npos) << error;
    std::remove(path.c_str());
}

// --help names every option the parser takes, on lines of at most 80 columns.
TEST(TransferOptions, HelpNamesEveryOptionWithin80Columns) {
    // Copied into a std::string so find() and the concatenation below work on it.
    const std::string help = kTransferHelp;
    // A name counts as listed only when a space or comma follows it. That keeps "--password" from
    // being satisfied by "--password-env" alone.
    for (const std::string_view name : TransferOptionNames()) {
        const bool named = help.find(std::string(name) + " ") != std::string::npos ||
                           help.find(std::string(name) + ",") != std::string::npos;
        EXPECT_TRUE(named) << name;
    }
    // Help and usage are checked together, line by line. size() counts bytes, so a line with
    // multibyte characters reaches the limit sooner than its column count.
    std::istringstream lines(help + kTransferUsage);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// A usage error never repeats a password the command line holds.
TEST(TransferOptions, UsageErrorsDoNotRepeatPasswords) {
    const std::vector<std::vector<std::string>> cases = {
        {"-o", "l", "ftp://u:s3cret@h/a", "ftp://u:s3cret@h/b"},
        {"--pass=s3cret", "-O", "ftp://h/f"},
        {"--user", "u:s3cret", "-O", "ftp://h/f"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(Parse(args, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    }
}

// One refused command line and a fragment its error must contain.
struct UsageCase {
    std::vector<std::string> args;
    const char* errorPart;
};
// Lets gtest print the expected fragment, not raw bytes, when it names a failing parameter.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.errorPart; }
class TransferUsageTest : public testing::TestWithParam<UsageCase> {};
TEST_P(TransferUsageTest, RefusedWithAClearMessage) {
    // Cleared here so the "is not set" row holds whatever the outer environment contains.
    unsetenv("TARVEL_TEST_UNSET_VARIABLE");
    std::string error;
    EXPECT_FALSE(Parse(GetParam().args, error));
    // A substring match: a longer message still passes if it contains the fragment.
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}
// No name generator is given, so the instances are numbered by position. Notable rows: port 0 and
// 65536 are both out of range. `-O=x` is reported as the unknown option '-O', so short options
// take no `=` form. A trailing `-o` "needs a value". `--continue` with `--upload` is refused as
// download-only.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferUsageTest,
    testing::Values(
        UsageCase{{"--remote", "r", "--local", "l"}, "no URL given (or --host)"},
        UsageCase{{"--host", "h", "--local", "l"}, "--remote is required"},
        UsageCase{{"--host", "h", "--remote", "r"}, "name the local file: -o FILE, or -O"},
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
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--extra"}, "unknown option '--extra'"},
        UsageCase{{"-o", "l", "--host", "h", "ftp://h/f"}, "leave out --host, --port and --remote"},
        UsageCase{{"-o", "l", "--remote", "/f", "ftp://h/f"}, "leave out --host"},
        UsageCase{{"-o", "l", "ftp://h/f", "ftp://h/g"}, "unexpected argument 'ftp://h/g'"},
        UsageCase{{"-o", "l", "-O", "ftp://h/f"}, "either -O or a local file name"},
        UsageCase{{"-o", "l", "--output", "m", "ftp://h/f"}, "more than one local file"},
        UsageCase{{"--upload", "up", "-O", "ftp://h/f"}, "an upload takes --upload FILE"},
        UsageCase{{"--upload", "ftp://h/f"}, "name the file to upload"},
        UsageCase{{"ftp://h/f"}, "name the local file"},
        UsageCase{{"-q", "-v", "-O", "ftp://h/f"}, "either --quiet or --verbose"},
        UsageCase{{"--ca-file", "ca.pem", "-O", "ftp://h/f"}, "--ca-file goes with --tls or an ftps:// URL"},
        UsageCase{{"-O", "http://h/f"}, "http"}, UsageCase{{"-O", "ftp://h/dir/"}, "/"},
        UsageCase{{"-O", "ftp://h:99999/f"}, "port"}, UsageCase{{"-O", "ftp://h/a%G1"}, "%"},
        UsageCase{{"--user", "u", "-O", "ftp://v@h/f"}, "the URL names the user v and --user another"},
        UsageCase{{"--netrc-file", "/nonexistent/netrc", "-O", "ftp://h/f"}, "/nonexistent/netrc"},
        UsageCase{{"-O", "ftp://h/f", "-o"}, "needs a value"}, UsageCase{{"-O=x", "ftp://h/f"}, "unknown option '-O'"},
        UsageCase{{"--user", "u:secret", "-O", "ftp://h/f"}, "--user takes the name alone"},
        UsageCase{{"--rate-cap", "-1", "-O", "ftp://h/f"}, "--rate-cap wants bytes per millisecond"},
        UsageCase{{"--rate-cap", "inf", "-O", "ftp://h/f"}, "--rate-cap wants bytes per millisecond"},
        UsageCase{{"--host", "h", "--remote", "r", "--local", "l", "--ca-file", "ca.pem"},
                  "--ca-file goes with --tls"}));

}  // namespace
}  // namespace tarvel::cli
