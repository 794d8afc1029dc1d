// Choosing the FTP proxy from a WinInet-style proxy list.
#include <gtest/gtest.h>

#include "inet/proxy.h"

namespace tarvel::inet {
namespace {

using Kind = ProxyEntry::Kind;

// `list` is a proxy setting as WinInet writes it; `expected` is nullopt when no entry in it can
// serve FTP.
struct ListCase {
    const char* list;
    std::optional<ProxyEntry> expected;
};

// The quotes keep empty and whitespace-only lists visible in failure output.
void PrintTo(const ListCase& c, std::ostream* out) { *out << '"' << c.list << '"'; }

class ProxyForFtpTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ProxyForFtpTest, PicksTheEntryForFtp) {
    // Only the given string is parsed; no environment variable takes part.
    const std::optional<ProxyEntry> got = ProxyForFtp(GetParam().list);
    const std::optional<ProxyEntry>& want = GetParam().expected;
    // Presence first, so a nullopt result is never dereferenced.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    EXPECT_EQ(got->kind, want->kind);
    EXPECT_EQ(got->host, want->host);
    EXPECT_EQ(got->port, want->port);
}

// The cases pin these rules. ftp= is taken over socks=, and socks= over a bare entry, wherever
// each stands. http= and https= entries are never used. Whitespace or semicolons separate entries,
// and among bare entries the first wins. A bare entry defaults to port 80 and socks= to 1080.
// Scheme names ignore case. An unparsable ftp= entry is skipped, not fatal. Port 0, an empty port,
// a port above 65535, a port of more than five digits or one with a sign is refused. An IPv6 host
// needs brackets.
INSTANTIATE_TEST_SUITE_P(
    Lists, ProxyForFtpTest,
    ::testing::Values(ListCase{"proxy.example:3128", ProxyEntry{Kind::Http, "proxy.example", 3128}},
                      ListCase{"http://proxy.example:8080/", ProxyEntry{Kind::Http, "proxy.example", 8080}},
                      ListCase{"proxy.example", ProxyEntry{Kind::Http, "proxy.example", 80}},
                      ListCase{"[::1]:3128", ProxyEntry{Kind::Http, "::1", 3128}},
                      ListCase{"socks=127.0.0.1:1080", ProxyEntry{Kind::Socks5, "127.0.0.1", 1080}},
                      ListCase{"socks=sockshost", ProxyEntry{Kind::Socks5, "sockshost", 1080}},
                      ListCase{"ftp=http://ftpproxy:21 socks=s:1080 plain:1", ProxyEntry{Kind::Http, "ftpproxy", 21}},
                      ListCase{"FTP=ftpproxy:2121", ProxyEntry{Kind::Http, "ftpproxy", 2121}},
                      // the order of the entries does not matter, their schemes do
                      ListCase{"plain:1;socks=s:1080", ProxyEntry{Kind::Socks5, "s", 1080}},
                      ListCase{"plain:1 ; ftp=f:2", ProxyEntry{Kind::Http, "f", 2}},
                      ListCase{"http=web:80 https=secure:443 plain:3128", ProxyEntry{Kind::Http, "plain", 3128}},
                      ListCase{"  \tfirst:1  second:2 ", ProxyEntry{Kind::Http, "first", 1}},
                      ListCase{"socks=socks5://s:1081", ProxyEntry{Kind::Socks5, "s", 1081}},
                      // a broken ftp= entry leaves the next choice
                      ListCase{"ftp=bad:99999 socks=s:1080", ProxyEntry{Kind::Socks5, "s", 1080}},
                      ListCase{"ftp=bad:port plain:8", ProxyEntry{Kind::Http, "plain", 8}},
                      ListCase{"http=web:80 https=secure:443", std::nullopt}, ListCase{"", std::nullopt},
                      ListCase{" ; ; ", std::nullopt}, ListCase{"host:0", std::nullopt},
                      ListCase{"host:", std::nullopt}, ListCase{"::1:3128", std::nullopt},
                      // a port is five digits at most, leading zeros counted, and has no sign
                      ListCase{"host:00021", ProxyEntry{Kind::Http, "host", 21}}, ListCase{"host:000021", std::nullopt},
                      ListCase{"host:+21", std::nullopt}, ListCase{"https://secure:443", std::nullopt},
                      ListCase{"ftp=", std::nullopt}));

}  // namespace
}  // namespace tarvel::inet
