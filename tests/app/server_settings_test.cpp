/*
 * Tests how server settings are parsed from text, read from a file, described in messages and
 * turned into a trusted-keys path. ParseServerSettings and ReadServerSettings both return a result
 * that holds the settings and a SettingsProblem. ReadServerSettings also judges the file's
 * permission bits. One parameterized test compares every settings field for each row of a text
 * table, so each row also fixes the built-in default of every key it leaves alone. File tests work
 * in a fresh temporary folder per test, and one test reads the settings file shipped in the source
 * tree.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/server_settings.h"
#include "app/settings_message.h"

namespace {
using tarvel::app::ParseServerSettings;
using tarvel::app::ReadServerSettings;
using tarvel::app::SettingsProblem;
using tarvel::app::TrustedKeysFor;

// One row of the parse table: the input text, plus the settings and problem expected back. Rows
// written with aggregate initialization stop after problem or after the last field that differs.
// The member defaults below are therefore the values the parser must give when the text never sets
// that key.
struct ParseCase {
    const char* name;
    const char* text;
    const char* host;
    int port;
    const char* account;
    const char* password;
    SettingsProblem problem;
    bool tls = true;
    unsigned retries = 5;
    bool verify = true;
    // The expected trusted_keys text exactly as written, which VerifyOffWithKeys shows keeps UTF-8
    // and inner spaces.
    const char* trustedKeys = "";
    unsigned connections = 4;
    bool implicitTls = false;
};

// Keys count only inside [server], in any case, and the last repeat of a key wins. A value splits
// at the first '=', double quotes keep inner blanks, and an empty host or account keeps its
// default while an empty password counts as missing. A refused value still leaves later keys
// parsed, as the password p in those rows shows.
const ParseCase kParseCases[] = {
    {"PasswordOnlyKeepsBuiltInServer", "[server]\npassword = k7m2q9xw4rb\n", "203.0.113.47", 21, "zoredeveduvaza",
     "k7m2q9xw4rb", SettingsProblem::none},
    {"EverythingGiven", "[server]\nhost=127.0.0.1\nport=2121\naccount=demo\npassword=secret\n", "127.0.0.1", 2121,
     "demo", "secret", SettingsProblem::none},
    {"CommentsBlanksCrLfAndCase",
     "# comment\r\n; other comment\r\n\r\n[Server]\r\n  HOST =  10.0.0.1  \r\nPassword=abc\r\n", "10.0.0.1", 21,
     "zoredeveduvaza", "abc", SettingsProblem::none},
    {"QuotedValueKeepsInnerBlanks", "[server]\npassword = \" a b \"\n", "203.0.113.47", 21, "zoredeveduvaza", " a b ",
     SettingsProblem::none},
    {"ByteOrderMarkAndNoFinalNewline", "\xEF\xBB\xBF[server]\npassword=x1", "203.0.113.47", 21, "zoredeveduvaza", "x1",
     SettingsProblem::none},
    {"LastOfRepeatedKeysWins", "[server]\npassword=first\npassword=second\n", "203.0.113.47", 21, "zoredeveduvaza",
     "second", SettingsProblem::none},
    {"ValueMayContainEqualsSign", "[server]\npassword=a=b\n", "203.0.113.47", 21, "zoredeveduvaza", "a=b",
     SettingsProblem::none},
    {"EmptyHostAndAccountKeepDefaults", "[server]\nhost=\naccount=\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza",
     "p", SettingsProblem::none},
    {"NoPassword", "[server]\nhost=127.0.0.1\n", "127.0.0.1", 21, "zoredeveduvaza", "",
     SettingsProblem::passwordMissing},
    {"EmptyPasswordIsMissing", "[server]\npassword =\n", "203.0.113.47", 21, "zoredeveduvaza", "",
     SettingsProblem::passwordMissing},
    {"PasswordOutsideServerSectionIgnored", "password=p\n[other]\npassword=q\n", "203.0.113.47", 21, "zoredeveduvaza",
     "", SettingsProblem::passwordMissing},
    {"EmptyText", "", "203.0.113.47", 21, "zoredeveduvaza", "", SettingsProblem::passwordMissing},
    {"PortZero", "[server]\nport=0\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidPort},
    {"PortTooLarge", "[server]\nport=65536\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidPort},
    {"PortWithTrailingText", "[server]\nport=21x\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidPort},
    {"PortNegative", "[server]\nport=-21\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidPort},
    {"PortHighestValue", "[server]\nport=65535\npassword=p\n", "203.0.113.47", 65535, "zoredeveduvaza", "p",
     SettingsProblem::none},
    {"PortLeadingZeros", "[server]\nport=0000002121\npassword=p\n", "203.0.113.47", 2121, "zoredeveduvaza", "p",
     SettingsProblem::none},
    {"PortPlusSign", "[server]\nport=+21\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidPort},
    {"PortBeyondAnyInteger", "[server]\nport=184467440737095516160021\npassword=p\n", "203.0.113.47", 21,
     "zoredeveduvaza", "p", SettingsProblem::invalidPort},
    {"TlsYes", "[server]\ntls = yes\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p", SettingsProblem::none,
     true},
    {"TlsOtherWordsAndCase", "[server]\ntls = \"ON\"\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::none, true},
    {"TlsNo", "[server]\ntls=yes\ntls=No\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::none, false},
    {"TlsNeitherYesNorNo", "[server]\ntls=maybe\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidTls},
    {"TlsImplicitKeepsTheGivenPort", "[server]\nport=990\ntls = \"Implicit\"\npassword=p\n", "203.0.113.47", 990,
     "zoredeveduvaza", "p", SettingsProblem::none, true, 5, true, "", 4, true},
    {"TlsImplicitThenNo", "[server]\ntls=implicit\ntls=no\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::none, false},
    {"TlsImplicitMisspelt", "[server]\ntls=implicitly\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidTls},
    {"RetriesGiven", "[server]\nretries = 12\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::none, true, 12},
    {"RetriesOff", "[server]\nretries=0\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::none, true, 0},
    {"RetriesNotANumber", "[server]\nretries=-1\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidRetries},
    {"RetriesTooMany", "[server]\nretries=101\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidRetries},
    {"ConnectionsFewest", "[server]\nconnections = 1\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::none, true, 5, true, "", 1},
    {"ConnectionsMost", "[server]\nconnections=\"16\"\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::none, true, 5, true, "", 16},
    {"ConnectionsLeadingZero", "[server]\nconnections=08\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::none, true, 5, true, "", 8},
    {"ConnectionsZero", "[server]\nconnections=0\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidConnections},
    {"ConnectionsTooMany", "[server]\nconnections=17\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidConnections},
    {"ConnectionsNegative", "[server]\nconnections=-4\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidConnections},
    {"ConnectionsNotANumber", "[server]\nconnections=four\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidConnections},
    {"ConnectionsTrailingJunk", "[server]\nconnections=4x\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidConnections},
    {"ConnectionsEmpty", "[server]\nconnections=\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidConnections},
    {"TlsOutsideServerSectionIgnored", "[other]\ntls=no\n[server]\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza",
     "p", SettingsProblem::none, true},
    {"VerifyOffWithKeys", "[server]\nverify = No\ntrusted_keys = \"keys/我的 金鑰.pub\"\npassword=p\n", "203.0.113.47",
     21, "zoredeveduvaza", "p", SettingsProblem::none, true, 5, false, "keys/我的 金鑰.pub"},
    {"VerifyNeitherYesNorNo", "[server]\nverify=sometimes\npassword=p\n", "203.0.113.47", 21, "zoredeveduvaza", "p",
     SettingsProblem::invalidVerify},
};

// gtest prints a failing parameter through this overload, so a failure shows the row's name rather
// than the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseServerSettingsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseServerSettingsTest, GivesValuesWithBuiltInDefaults) {
    const ParseCase& c = GetParam();
    const auto result = ParseServerSettings(c.text);
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_EQ(result.settings.host, c.host);
    // For rows with a refused port the port column is never compared, so those rows say nothing
    // about the port the result holds.
    if (c.problem != SettingsProblem::invalidPort) {
        EXPECT_EQ(result.settings.port, c.port);
    }
    EXPECT_EQ(result.settings.account, c.account);
    EXPECT_EQ(result.settings.password, c.password);
    EXPECT_EQ(result.settings.tls, c.tls);
    EXPECT_EQ(result.settings.implicitTls, c.implicitTls);
    EXPECT_EQ(result.settings.retries, c.retries);
    EXPECT_EQ(result.settings.verify, c.verify);
    EXPECT_EQ(result.settings.trustedKeys, c.trustedKeys);
    EXPECT_EQ(result.settings.connections, c.connections);
}

// Each instance is named after its row, so gtest needs every name to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseServerSettingsTest, testing::ValuesIn(kParseCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

class ReadServerSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the run's random seed and the current test's name, so each test in
        // a run gets its own folder and one TearDown cannot remove another test's files.
        folder = std::filesystem::temp_directory_path() /
                 ("tarvel_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    // Removes the folder and everything written in it, including files whose mode a test changed.
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(ReadServerSettingsTest, ReadsAFile) {
    const auto file = folder / "settings.ini";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // ReadServerSettings opens the file.
    std::ofstream(file) << "[server]\nport = 2121\npassword = k7m2q9xw4rb\n";
    const auto result = ReadServerSettings(file);
    EXPECT_EQ(result.problem, SettingsProblem::none);
    EXPECT_EQ(result.settings.port, 2121);
    EXPECT_EQ(result.settings.password, "k7m2q9xw4rb");
}

TEST_F(ReadServerSettingsTest, MissingFileAndFolderAreUnreadable) {
    EXPECT_EQ(ReadServerSettings(folder / "absent.ini").problem, SettingsProblem::fileUnreadable);
    // A path that exists but is a folder gets the same fileUnreadable problem as a file that does
    // not exist.
    EXPECT_EQ(ReadServerSettings(folder).problem, SettingsProblem::fileUnreadable);
}

// Who may change the file decides whether it is used; who may read a
// password in it, whether the user is warned.
struct AccessCase {
    const char* name;
    ::mode_t mode;
    const char* text;
    SettingsProblem problem;
    // Expected true only when the file yields a password and group or others may read it.
    bool passwordReadableByOthers;
};

// Read bits for group or others only raise passwordReadableByOthers, and only when a password is
// found: 0644 without a password leaves it false. A write bit for group or others refuses the file
// with writableByOthers, even when read bits are set too, as 0660 shows.
TEST_F(ReadServerSettingsTest, GroupOrOthersWhoMayWriteRefuseTheFileAndMayReadWarn) {
    const AccessCase cases[] = {
        {"owner only", 0600, "[server]\npassword = p\n", SettingsProblem::none, false},
        {"owner read only", 0400, "[server]\npassword = p\n", SettingsProblem::none, false},
        {"others may read", 0644, "[server]\npassword = p\n", SettingsProblem::none, true},
        {"group may read", 0640, "[server]\npassword = p\n", SettingsProblem::none, true},
        {"others may read, no password", 0644, "[server]\nport = 21\n", SettingsProblem::passwordMissing, false},
        {"group may write", 0660, "[server]\npassword = p\n", SettingsProblem::writableByOthers, false},
        {"others may write", 0602, "[server]\npassword = p\n", SettingsProblem::writableByOthers, false},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / "settings.ini";
        // A previous case may have left the file at 0400, which a non-root process cannot open for
        // writing, so each case starts from a new file.
        std::filesystem::remove(file);
        std::ofstream(file) << c.text;
        // filesystem::permissions replaces all mode bits by default, so the file ends with exactly
        // the case's mode whatever the umask gave it at creation.
        std::filesystem::permissions(file, static_cast<std::filesystem::perms>(c.mode));
        const auto result = ReadServerSettings(file);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.passwordReadableByOthers, c.passwordReadableByOthers);
        // A refused file must not hand back the password it holds.
        if (c.problem == SettingsProblem::writableByOthers) {
            EXPECT_TRUE(result.settings.password.empty());
        }
    }
}

// Each expected message names the key in parentheses with the values it takes: 1 to 16 for
// connections, 0 to 100 for retries, and yes, no or implicit for tls. The file path follows on an
// indented line.
TEST(SettingsMessageTest, RefusedValuesNameTheKeyWhatItTakesAndTheFile) {
    tarvel::app::SettingsLocation location;
    location.file = "/home/u/.config/tarvel-download/settings.ini";
    location.searched = {location.file};
    EXPECT_EQ(tarvel::app::DescribeSettingsProblem(SettingsProblem::invalidConnections, location),
              "設定檔中的連線數 (connections) 無效，應為 1 到 16 之間的數字：\n"
              "    /home/u/.config/tarvel-download/settings.ini");
    EXPECT_EQ(tarvel::app::DescribeSettingsProblem(SettingsProblem::invalidRetries, location),
              "設定檔中的重試次數 (retries) 無效，應為 0 到 100 之間的數字：\n"
              "    /home/u/.config/tarvel-download/settings.ini");
    EXPECT_EQ(tarvel::app::DescribeSettingsProblem(SettingsProblem::invalidTls, location),
              "設定檔中的加密連線 (tls) 設定無效，應為 yes、no 或 implicit：\n"
              "    /home/u/.config/tarvel-download/settings.ini");
}

// A default ServerSettings resolves to InstalledTrustedKeysFolder. A relative trusted_keys is
// joined to the settings file's folder, so keys/publisher.pub next to
// .../tarvel-download/settings.ini becomes .../tarvel-download/keys/publisher.pub. An absolute
// path is kept as it is.
TEST(TrustedKeysForTest, OffNoneRelativeAndAbsolute) {
    const std::filesystem::path settingsFile = "/home/user/.config/tarvel-download/settings.ini";
    tarvel::app::ServerSettings settings;
    EXPECT_EQ(TrustedKeysFor(settings, settingsFile), tarvel::app::InstalledTrustedKeysFolder());
    settings.trustedKeys = "keys/publisher.pub";
    EXPECT_EQ(TrustedKeysFor(settings, settingsFile), "/home/user/.config/tarvel-download/keys/publisher.pub");
    settings.trustedKeys = "/srv/keys";
    EXPECT_EQ(TrustedKeysFor(settings, settingsFile), "/srv/keys");
    // With verify off the result is empty even though a trusted-keys path is still set.
    settings.verify = false;
    EXPECT_TRUE(TrustedKeysFor(settings, settingsFile).empty());
}

TEST(InstalledSettingsTest, TheShippedFileGivesAPasswordAndKeepsTheBuiltInServer) {
    // TARVEL_SOURCE_DIR is pasted next to a string literal, so it must itself expand to a string
    // literal.
    const auto result = ReadServerSettings(TARVEL_SOURCE_DIR "/app/desktop/settings.ini");
    ASSERT_EQ(result.problem, SettingsProblem::none);
    EXPECT_EQ(result.settings.host, "203.0.113.47");
    EXPECT_EQ(result.settings.port, 21);
    EXPECT_EQ(result.settings.account, "zoredeveduvaza");
    EXPECT_TRUE(result.settings.tls);
    EXPECT_TRUE(result.settings.verify);
    // Whatever folder the settings file sits in, the shipped file must lead to the installed
    // trusted-keys folder.
    EXPECT_EQ(TrustedKeysFor(result.settings, "/etc/tarvel-download/settings.ini"),
              tarvel::app::InstalledTrustedKeysFolder());
    EXPECT_EQ(tarvel::app::InstalledTrustedKeysFolder().filename(), "trusted-keys");
    // The password is checked by shape only, eleven lowercase letters or digits, so the shipped
    // value can change without breaking the test.
    const std::string& password = result.settings.password;
    EXPECT_EQ(password.size(), 11u);
    EXPECT_EQ(password.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
}

TEST_F(ReadServerSettingsTest, EmptyFileLacksThePassword) {
    const auto file = folder / "empty.ini";
    // Braces make this a temporary that creates an empty file and closes it at once. With
    // parentheses the line would declare a second variable named file.
    std::ofstream{file};
    EXPECT_EQ(ReadServerSettings(file).problem, SettingsProblem::passwordMissing);
}
}  // namespace
