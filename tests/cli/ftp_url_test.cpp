// ftp:// and ftps:// URLs: those taken, field by field, and those refused,
// each with the words its message must hold.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/ftp_url.h"

namespace tarvel::cli {
namespace {

// A URL that must parse, with the fields it must give and the value FileName must return.
struct Accepted {
    std::string text;
    FtpUrl expected;
    std::string fileName;
};

void PrintTo(const Accepted& c, std::ostream* out) { *out << c.text; }

// Starts an expected value with only host and path set; every other field stays as a
// default-constructed FtpUrl has it.
FtpUrl Url(std::string host, std::string path) {
    FtpUrl url;
    url.host = std::move(host);
    url.path = std::move(path);
    return url;
}

// The auto parameter makes this a function template. The lambda changes the copy, which is then
// returned, so a table row names only the fields that differ from Url's.
FtpUrl With(FtpUrl url, auto change) {
    change(url);
    return url;
}

std::vector<Accepted> AcceptedCases() {
    return {
        {"ftp://ftp.example.com/pub/a.zip", Url("ftp.example.com", "pub/a.zip"), "a.zip"},
        {"ftp://h/a.zip", Url("h", "a.zip"), "a.zip"},
        // From the root: a second slash, or an escaped one.
        {"ftp://h//abs/x", Url("h", "/abs/x"), "x"},
        {"ftp://h/%2Fpub/a.zip", Url("h", "/pub/a.zip"), "a.zip"},
        {"ftp://h/a%2fb/c", Url("h", "a/b/c"), "c"},
        {"FTP://H.Example.COM/x", Url("H.Example.COM", "x"), "x"},
        {"ftps://h/x", With(Url("h", "x"), [](FtpUrl& u) { u.implicitTls = true; }), "x"},
        {"FtPs://h:2990/x",
         With(Url("h", "x"),
              [](FtpUrl& u) {
                  u.implicitTls = true;
                  u.port = 2990;
              }),
         "x"},
        {"ftp://anna@h/x", With(Url("h", "x"), [](FtpUrl& u) { u.user = "anna"; }), "x"},
        {"ftp://anna:s%3Ac%40r%2Fet@h:21/x",
         With(Url("h", "x"),
              [](FtpUrl& u) {
                  u.user = "anna";
                  // %3A, %40 and %2F decode to ':', '@' and '/', so these characters can sit in a
                  // password without ending it.
                  u.password = "s:c@r/et";
                  u.port = 21;
              }),
         "x"},
        // The user information ends at the last '@'.
        {"ftp://anna@example.org:p@ss@h/x",
         With(Url("h", "x"),
              [](FtpUrl& u) {
                  // The last '@' ends the user information and its first ':' splits user from
                  // password, so both parts keep their inner '@'.
                  u.user = "anna@example.org";
                  u.password = "p@ss";
              }),
         "x"},
        {"ftp://anna:@h/x",
         With(Url("h", "x"),
              [](FtpUrl& u) {
                  u.user = "anna";
                  u.password = "";
              }),
         "x"},
        {"ftp://[::1]/x", Url("::1", "x"), "x"},
        {"ftp://[2001:db8::7]:65535/d/x", With(Url("2001:db8::7", "d/x"), [](FtpUrl& u) { u.port = 65535; }), "x"},
        {"ftp://127.0.0.1:00021/x", With(Url("127.0.0.1", "x"), [](FtpUrl& u) { u.port = 21; }), "x"},
        // Escaped and plain UTF-8, and spaces.
        {"ftp://h/pub/my%20file%E4%B8%AD.txt", Url("h", "pub/my file\xE4\xB8\xAD.txt"), "my file\xE4\xB8\xAD.txt"},
        {"ftp://h/\xE6\x96\x87\xE4\xBB\xB6/a b.txt", Url("h", "\xE6\x96\x87\xE4\xBB\xB6/a b.txt"), "a b.txt"},
        // RFC 1738 type codes, and a ';' that is part of a name.
        {"ftp://h/a.txt;type=a", With(Url("h", "a.txt"), [](FtpUrl& u) { u.type = FtpTypeCode::Ascii; }), "a.txt"},
        {"ftp://h/a.bin;TYPE=I", With(Url("h", "a.bin"), [](FtpUrl& u) { u.type = FtpTypeCode::Image; }), "a.bin"},
        {"ftp://h/a;b.txt", Url("h", "a;b.txt"), "a;b.txt"},
        {"ftp://h/a%3Btype=a", Url("h", "a;type=a"), "a;type=a"},
        {"ftp://h/..a/.b", Url("h", "..a/.b"), ".b"},
    };
}

class FtpUrlAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(FtpUrlAccepted, GivesItsFields) {
    const Accepted& c = GetParam();
    std::string error;
    const std::optional<FtpUrl> url = ParseFtpUrl(c.text, error);
    // ASSERT stops the test before url is dereferenced and prints the parser's reason.
    ASSERT_TRUE(url) << error;
    EXPECT_EQ(url->implicitTls, c.expected.implicitTls);
    EXPECT_EQ(url->user, c.expected.user);
    EXPECT_EQ(url->password, c.expected.password);
    EXPECT_EQ(url->host, c.expected.host);
    EXPECT_EQ(url->port, c.expected.port);
    EXPECT_EQ(url->path, c.expected.path);
    EXPECT_EQ(url->type, c.expected.type);
    EXPECT_EQ(url->FileName(), c.fileName);
}

// No name generator is given, so gtest numbers the instances and PrintTo shows each URL text.
INSTANTIATE_TEST_SUITE_P(Table, FtpUrlAccepted, ::testing::ValuesIn(AcceptedCases()));

// DefaultPort follows the scheme, 21 for ftp and 990 for ftps, and PortOrDefault prefers a port
// written in the URL.
TEST(FtpUrl, DefaultPortFollowsTheScheme) {
    std::string error;
    const auto plain = ParseFtpUrl("ftp://h/x", error);
    const auto tls = ParseFtpUrl("ftps://h/x", error);
    const auto given = ParseFtpUrl("ftps://h:2121/x", error);
    ASSERT_TRUE(plain && tls && given) << error;
    EXPECT_EQ(plain->DefaultPort(), 21);
    EXPECT_EQ(plain->PortOrDefault(), 21);
    EXPECT_EQ(tls->DefaultPort(), 990);
    EXPECT_EQ(tls->PortOrDefault(), 990);
    EXPECT_EQ(given->PortOrDefault(), 2121);
}

// A URL that must be refused, with the fragments its message must contain.
struct Refused {
    std::string text;
    std::vector<std::string> words;  // each must be in the message
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.text; }

// A path ending in '/', '.' or '..' names a folder and is refused. Decoded control characters are
// refused and shown in \xNN form, a non-ASCII host must be given in its xn-- form, and '?' or '#'
// are refused with the escape to use instead. The row built with an explicit length of 13 keeps
// its embedded NUL, which a plain literal would cut off.
std::vector<Refused> RefusedCases() {
    return {
        {"http://h/x", {"unsupported scheme", "\"http\""}},
        {"sftp://h/x", {"unsupported scheme", "\"sftp\""}},
        {"h/x", {"no scheme"}},
        {"ftp.example.com:21/x", {"no scheme"}},
        {"ftp:/h/x", {"\"ftp:\"", "//"}},
        {"", {"no scheme"}},
        {"ftp:///x", {"no host"}},
        {"ftp://anna@/x", {"no host"}},
        {"ftp://:21/x", {"no host"}},
        {"ftp://h", {"no path"}},
        {"ftp://h/", {"path is empty"}},
        {"ftp://h/pub/", {"ends with '/'", "folder"}},
        {"ftp://h/pub%2F", {"ends with '/'", "folder"}},
        {"ftp://h/pub/..", {"\"..\"", "folder"}},
        {"ftp://h/.", {"\".\"", "folder"}},
        {"ftp://h:/x", {"port", "empty"}},
        {"ftp://h:ab/x", {"port \"ab\"", "not a number"}},
        {"ftp://h:-1/x", {"not a number"}},
        {"ftp://h:0/x", {"port 0", "out of range"}},
        {"ftp://h:65536/x", {"port 65536", "out of range"}},
        {"ftp://h:99999999999999999999/x", {"out of range"}},
        {"ftp://h/a%G1", {"malformed percent-escape", "\"%G1\"", "path"}},
        {"ftp://h/a%", {"malformed percent-escape", "path"}},
        {"ftp://h/a%2", {"malformed percent-escape", "\"%2\""}},
        {"ftp://h/a%0D%0ADELE%20b", {"control character", "\\x0D", "path"}},
        {"ftp://h/a%00b", {"control character", "\\x00"}},
        {"ftp://h/a\nb", {"control character", "\\x0A"}},
        {"ftp://anna%0A@h/x", {"control character", "user name"}},
        {"ftp://anna:pw%0D@h/x", {"control character", "password"}},
        {"ftp://[::1/x", {"unbalanced brackets"}},
        {"ftp://::1]/x", {"unbalanced brackets"}},
        {"ftp://[[::1]]/x", {"unbalanced brackets"}},
        {"ftp://[::1]]:21/x", {"unbalanced brackets"}},
        {"ftp://[::1]x/x", {"after", "']'"}},
        {"ftp://[example.com]/x", {"not an IPv6 address"}},
        {"ftp://[fe80::1%25eth0]/x", {"IPv6 zone"}},
        {std::string("ftp://[::\0]/x", 13), {"not an IPv6 address"}},
        {"ftp://::1/x", {"IPv6", "brackets"}},
        {"ftp://h\xC3\xA9.example/x", {"host name", "xn--"}},
        {"ftp://h%41/x", {"host name", "'%'"}},
        {"ftp://h/x?y=1", {"'?'", "%3F"}},
        {"ftp://h/x#frag", {"'#'", "%23"}},
        {"ftp://@h/x", {"user name", "empty"}},
        {"ftp://:pw@h/x", {"password without a user name"}},
        {"ftp://h/dir;type=d", {"type=d", "file"}},
        {"ftp://h/x;type=e", {"unknown type", "\"e\""}},
    };
}

class FtpUrlRefused : public ::testing::TestWithParam<Refused> {};

// Each word is checked as a substring, so the message may hold more than the listed words.
TEST_P(FtpUrlRefused, SaysWhy) {
    const Refused& c = GetParam();
    std::string error;
    EXPECT_FALSE(ParseFtpUrl(c.text, error));
    for (const std::string& word : c.words) EXPECT_NE(error.find(word), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, FtpUrlRefused, ::testing::ValuesIn(RefusedCases()));

// The password holds a malformed escape. The message names the password field but shows neither
// its text nor the bad escape, unlike path errors, which quote the escape.
TEST(FtpUrl, MessageNeverShowsThePassword) {
    std::string error;
    EXPECT_FALSE(ParseFtpUrl("ftp://anna:hunter%G2@h/x", error));
    EXPECT_NE(error.find("password"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter"), std::string::npos) << error;
    EXPECT_EQ(error.find("%G2"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarvel::cli
