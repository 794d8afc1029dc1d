// The netrc text: which entry a host and a wanted login find, and the
// malformed texts, each refused with its line.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/netrc.h"

namespace tarvel::cli {
namespace {

// One lookup row. An empty wantedLogin takes any login, and an expected nullopt means no
// credentials with an empty error.
struct Lookup {
    std::string name;
    std::string text;
    std::string host;
    std::string wantedLogin;
    std::optional<NetrcCredentials> expected;
};

// googletest prints a parameter through this overload, so a failure shows the row's name rather
// than its text and passwords.
void PrintTo(const Lookup& c, std::ostream* out) { *out << c.name; }

NetrcCredentials Creds(std::string login, std::optional<std::string> password) {
    // Braced in the aggregate's order: login first, then password.
    return {std::move(login), std::move(password)};
}

// ftp.example.com matches the first two entries, since host case is ignored. The macdef body runs
// to the blank line, so the machine line inside it is never an entry, and that host falls through
// to default. Carl's entry has no password, and "account" is accepted and ignored.
const char* const kFile =
    "# my servers\n"
    "machine ftp.example.com login anna password first\n"
    "machine FTP.Example.com\n"
    "    login bob\n"
    "    password second\n"
    "    account ignored\n"
    "\n"
    "macdef init\n"
    "cd pub\n"
    "machine not.a.keyword.here login x password y\n"
    "\n"
    "machine other.example.com login carl # a comment after an entry\n"
    "default login anonymous password guest@example.com\n";

std::vector<Lookup> LookupCases() {
    // In QuotedWords a backslash escapes a quote or a backslash only inside quotes, while
    // BackslashOutsideQuotesIsPlain keeps both as plain characters. The "#" begins a comment where
    // a keyword is expected, as after carl's login, but not where a value is expected.
    return {
        {"FirstMachineWins", kFile, "ftp.example.com", "", Creds("anna", "first")},
        {"HostIgnoresCase", kFile, "FTP.EXAMPLE.COM", "", Creds("anna", "first")},
        {"WantedLoginPicksItsEntry", kFile, "ftp.example.com", "bob", Creds("bob", "second")},
        {"EntryWithoutPassword", kFile, "other.example.com", "", Creds("carl", std::nullopt)},
        {"MacroBodyIsSkipped", kFile, "not.a.keyword.here", "", Creds("anonymous", "guest@example.com")},
        {"OtherHostTakesDefault", kFile, "elsewhere.example.com", "", Creds("anonymous", "guest@example.com")},
        {"WantedLoginNowhere", kFile, "ftp.example.com", "dora", std::nullopt},
        {"NoDefaultNoMatch", "machine a login u password p\n", "b", "", std::nullopt},
        {"Empty", "", "h", "", std::nullopt},
        {"OneLine", "machine h login u password p", "h", "", Creds("u", "p")},
        {"PasswordBeforeLogin", "machine h password p login u", "h", "u", Creds("u", "p")},
        // Without a login the entry fits only when no login is wanted.
        {"NoLoginAnyUser", "machine h password p", "h", "", Creds("", "p")},
        {"NoLoginWantedUser", "machine h password p", "h", "u", std::nullopt},
        {"QuotedWords", "machine \"h\" login \"anna maria\" password \"a \\\"quoted\\\" pass\\\\word#1\"\n", "h",
         "anna maria", Creds("anna maria", "a \"quoted\" pass\\word#1")},
        {"BackslashOutsideQuotesIsPlain", "machine h login u password a\\b\"c", "h", "", Creds("u", "a\\b\"c")},
        {"ValueMayBeginWithHash", "machine h login u password #notacomment", "h", "", Creds("u", "#notacomment")},
        {"CarriageReturnLines", "machine h\r\nlogin u\r\npassword p\r\n", "h", "", Creds("u", "p")},
        {"Utf8Password", "machine h login u password \xE5\xAF\x86\xE7\xA2\xBC", "h", "",
         Creds("u", "\xE5\xAF\x86\xE7\xA2\xBC")},
        {"MacroEndsAtEndOfText", "machine h login u password p macdef m\nls\nbye", "h", "", Creds("u", "p")},
        {"MacroEndsAtBlankLine", "macdef m\nls\n  \t\nmachine h login u password p", "h", "", Creds("u", "p")},
    };
}

class NetrcLookup : public ::testing::TestWithParam<Lookup> {};

TEST_P(NetrcLookup, FindsTheFirstFittingEntry) {
    const Lookup& c = GetParam();
    // A non-empty starting value proves a successful lookup clears the error rather than leaving
    // it as it was.
    std::string error = "left from before";
    const std::optional<NetrcCredentials> found = FindNetrcCredentials(c.text, c.host, c.wantedLogin, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(found, c.expected);
}

// Each instance is named after its row, so a single case can be picked with a googletest filter.
INSTANTIATE_TEST_SUITE_P(Table, NetrcLookup, ::testing::ValuesIn(LookupCases()),
                         [](const auto& tested) { return tested.param.name; });

struct Malformed {
    std::string name;
    std::string text;
    std::vector<std::string> words;  // the first is the line, each must be in the message
};

void PrintTo(const Malformed& c, std::ostream* out) { *out << c.name; }

std::vector<Malformed> MalformedCases() {
    return {
        {"MachineWithoutName", "\nmachine", {"line 2: ", "\"machine\" needs a value"}},
        {"LoginWithoutValue", "machine h\n\nlogin", {"line 3: ", "\"login\" needs a value"}},
        {"PasswordWithoutValue", "machine h password   \n\n", {"line 1: ", "\"password\" needs a value"}},
        {"MacdefWithoutName", "machine h login u\nmacdef\n", {"line 2: ", "\"macdef\" needs a value"}},
        {"UnknownKeyword", "machine h\nusername u\n", {"line 2: ", "\"username\"", "keyword"}},
        {"QuotedKeyword", "\"machine\" h\n", {"line 1: ", "keyword"}},
        {"LoginBeforeMachine", "# first\nlogin u\nmachine h\n", {"line 2: ", "\"login\"", "before any"}},
        {"PasswordBeforeMachine", "password p\n", {"line 1: ", "\"password\"", "before any"}},
        {"AccountBeforeMachine", "\n\naccount a\n", {"line 3: ", "\"account\"", "before any"}},
        {"UnterminatedQuote", "machine h\nlogin u\npassword \"open\nstill open\n", {"line 3: ", "unterminated quote"}},
        {"EscapedClosingQuote", "machine h login \"u\\\"", {"line 1: ", "unterminated quote"}},
        {"SecondLogin", "machine h login a\n login b", {"line 2: ", "second \"login\""}},
        {"SecondPassword", "machine h password a password b", {"line 1: ", "second \"password\""}},
        {"MachineAfterDefault", "default login a\nmachine h", {"line 2: ", "\"machine\" after \"default\""}},
        {"SecondDefault", "default\ndefault", {"line 2: ", "\"default\" after \"default\""}},
        {"EscapedNewline", "machine h login u password \"a\\nb\"", {"line 1: ", "control character"}},
        {"RawControl",
         "machine h login u\npassword a\x01"
         "b",
         {"line 2: ", "control character"}},
        {"QuotedLineEnd", "machine h\nlogin \"a\nb\"", {"line 2: ", "control character"}},
        // The line count goes on through macros.
        {"LinesCountedThroughMacros", "macdef m\nls\nget x\n\nbogus", {"line 5: ", "\"bogus\""}},
    };
}

class NetrcMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(NetrcMalformed, NamesTheLine) {
    const Malformed& c = GetParam();
    std::string error;
    // Every malformed row is looked up for host "h" with any login, so the refusal cannot come
    // from a missing match.
    EXPECT_FALSE(FindNetrcCredentials(c.text, "h", "", error));
    ASSERT_FALSE(error.empty());
    // rfind from position 0 returns 0 only when the message begins with the "line N: " prefix.
    EXPECT_EQ(error.rfind(c.words.front(), 0), 0u) << error;
    // The prefix is checked again here along with the other words, each of which may appear
    // anywhere.
    for (const std::string& word : c.words) EXPECT_NE(error.find(word), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, NetrcMalformed, ::testing::ValuesIn(MalformedCases()),
                         [](const auto& tested) { return tested.param.name; });

TEST(Netrc, ErrorAfterTheMatchStillRefusesTheText) {
    std::string error;
    EXPECT_FALSE(FindNetrcCredentials("machine h login u password p\nmachine", "h", "", error));
    EXPECT_NE(error.find("line 2: "), std::string::npos) << error;
}

TEST(Netrc, WordAfterAPasswordIsNotShown) {
    // The word may be the rest of a password written with a blank in it.
    std::string error;
    EXPECT_FALSE(FindNetrcCredentials("machine h login u password open sesame\n", "h", "", error));
    EXPECT_NE(error.find("line 1: "), std::string::npos) << error;
    // "sesame" is no keyword, so the text is refused with a hint to use double quotes.
    EXPECT_NE(error.find("double quotes"), std::string::npos) << error;
    // The refused word stays out of the message so that part of a secret never reaches the logs.
    EXPECT_EQ(error.find("sesame"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarvel::cli
