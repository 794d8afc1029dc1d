// The preconfigured proxy from the ftp_proxy / all_proxy / no_proxy settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "inet/proxy.h"

namespace tarvel::inet {
namespace {

using Kind = ProxyEntry::Kind;

// Both spellings of each name are listed, and every one is cleared for each case, so the shell
// that runs the tests cannot change the outcome.
constexpr const char* kProxyVariables[] = {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};

// Sets exactly the given proxy variables for one case and restores the caller's afterwards.
class ProxyEnvironment {
public:
    // An empty value in `values` is set as an empty variable, not left unset; the case "empty
    // ftp_proxy falls to all_proxy" depends on that difference.
    explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : kProxyVariables) {
            if (const char* old = ::getenv(name)) saved_[name] = old;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Unsets all six and then puts back only the saved ones, so a variable the caller did not have
    // stays unset.
    ~ProxyEnvironment() {
        for (const char* name : kProxyVariables) ::unsetenv(name);
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // Holds only the variables that were set before the case; unset ones are absent.
    std::map<std::string, std::string> saved_;
};

// One case: the variables to set, the host being reached, and the expected proxy, or nullopt for a
// direct connection.
struct EnvCase {
    const char* title;
    std::map<std::string, std::string> variables;
    const char* target;
    std::optional<ProxyEntry> expected;
};

// gtest finds this PrintTo through argument-dependent lookup and shows the title instead of the
// raw bytes of the struct.
void PrintTo(const EnvCase& c, std::ostream* out) { *out << c.title; }

class ProxyFromEnvironmentTest : public ::testing::TestWithParam<EnvCase> {};

TEST_P(ProxyFromEnvironmentTest, FollowsTheSettings) {
    // The environment stays replaced for the whole test body and is restored when the object
    // leaves scope.
    ProxyEnvironment environment(GetParam().variables);
    const std::optional<ProxyEntry> got = ProxyFromEnvironment(GetParam().target);
    const std::optional<ProxyEntry>& want = GetParam().expected;
    // Presence is compared first, so the fields below are only read when both sides hold an entry.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    EXPECT_EQ(got->kind, want->kind);
    EXPECT_EQ(got->host, want->host);
    EXPECT_EQ(got->port, want->port);
}

// The cases pin these rules. Lower case is read before upper case, and ftp_proxy before all_proxy.
// An empty value counts as unset. A missing scheme means Http, and socks5 or socks5h means Socks5
// with port 1080 by default. Credentials and IPv6 brackets are dropped, and https is refused.
// no_proxy is compared without case, as a comma list, ignoring ports and brackets. It takes "*",
// exact hosts, and suffixes that meet the host at a dot.
INSTANTIATE_TEST_SUITE_P(
    Settings, ProxyFromEnvironmentTest,
    ::testing::Values(
        EnvCase{"nothing set", {}, "ftp.example", std::nullopt},
        EnvCase{"ftp_proxy bare", {{"ftp_proxy", "p:3128"}}, "ftp.example", ProxyEntry{Kind::Http, "p", 3128}},
        EnvCase{"FTP_PROXY http url", {{"FTP_PROXY", "http://p:8080/"}}, "f", ProxyEntry{Kind::Http, "p", 8080}},
        EnvCase{
            "lower case wins", {{"ftp_proxy", "low:1"}, {"FTP_PROXY", "up:2"}}, "f", ProxyEntry{Kind::Http, "low", 1}},
        EnvCase{"ftp_proxy before all_proxy",
                {{"all_proxy", "socks5://a:1080"}, {"ftp_proxy", "p:3"}},
                "f",
                ProxyEntry{Kind::Http, "p", 3}},
        EnvCase{"all_proxy socks5", {{"all_proxy", "socks5://s:1081"}}, "f", ProxyEntry{Kind::Socks5, "s", 1081}},
        EnvCase{"ALL_PROXY socks5h", {{"ALL_PROXY", "socks5h://s"}}, "f", ProxyEntry{Kind::Socks5, "s", 1080}},
        EnvCase{
            "credentials dropped", {{"ftp_proxy", "http://user:pw@p:3128"}}, "f", ProxyEntry{Kind::Http, "p", 3128}},
        EnvCase{"IPv6 proxy", {{"ftp_proxy", "http://[::1]:3128"}}, "f", ProxyEntry{Kind::Http, "::1", 3128}},
        EnvCase{"empty ftp_proxy falls to all_proxy",
                {{"ftp_proxy", ""}, {"all_proxy", "a:9"}},
                "f",
                ProxyEntry{Kind::Http, "a", 9}},
        EnvCase{"unusable scheme", {{"ftp_proxy", "https://p:443"}}, "f", std::nullopt},
        EnvCase{"no_proxy star", {{"ftp_proxy", "p:1"}, {"no_proxy", "*"}}, "ftp.example", std::nullopt},
        EnvCase{"no_proxy exact host",
                {{"ftp_proxy", "p:1"}, {"no_proxy", "other, ftp.example"}},
                "FTP.Example",
                std::nullopt},
        EnvCase{"no_proxy domain suffix",
                {{"ftp_proxy", "p:1"}, {"NO_PROXY", "example.org,.example"}},
                "a.ftp.example",
                std::nullopt},
        EnvCase{"no_proxy suffix needs a dot boundary",
                {{"ftp_proxy", "p:1"}, {"no_proxy", "example"}},
                "badexample",
                ProxyEntry{Kind::Http, "p", 1}},
        EnvCase{
            "no_proxy with port", {{"ftp_proxy", "p:1"}, {"no_proxy", "ftp.example:21"}}, "ftp.example", std::nullopt},
        EnvCase{"no_proxy IPv6 literal", {{"ftp_proxy", "p:1"}, {"no_proxy", "::1"}}, "[::1]", std::nullopt},
        EnvCase{"no_proxy bracketed IPv6", {{"ftp_proxy", "p:1"}, {"no_proxy", "[::1]"}}, "::1", std::nullopt},
        EnvCase{"no_proxy other hosts",
                {{"ftp_proxy", "p:1"}, {"no_proxy", "localhost,127.0.0.1"}},
                "ftp.example",
                ProxyEntry{Kind::Http, "p", 1}}));

}  // namespace
}  // namespace tarvel::inet
