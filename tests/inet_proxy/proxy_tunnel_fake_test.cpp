// Tunnel set-up against scripted proxies: exact requests, replies real proxies
// do not give on demand, silence, cancellation.
#include <gtest/gtest.h>

#include <thread>

#include "inet/proxy.h"
#include "tests/inet_proxy/loopback_peers.h"
#include "tests/inet_proxy/tunnel_test_support.h"

namespace tarvel::inet {
namespace {

using testing::CancelPipe;
using testing::ConnectToProxy;
using testing::Fd;
using testing::ScriptedPeer;
using End = ScriptedPeer::End;
using Kind = ProxyEntry::Kind;

// The codes OpenProxyTunnel is expected to return; 0 means the tunnel is open.
constexpr DWORD kErrTimeout = 12002;
constexpr DWORD kErrNameNotResolved = 12007;
constexpr DWORD kErrCancelled = 12017;
constexpr DWORD kErrCannotConnect = 12029;
constexpr DWORD kErrConnectionAborted = 12030;
constexpr DWORD kErrConnectionReset = 12031;
// Long enough that, outside the time-out cases, only the proxy's answer or an error ends the call.
constexpr int kLongTimeoutMs = 30000;

// What the far server would send first. The fakes append it to their reply, so a success case also
// checks that the call read no further than the end of the reply.
const std::string kTunnelBytes = "220 ftp server\r\n";
// kSocksHello opens every expected SOCKS5 request; kSocksChosen and kSocksOkIPv4 are the peer's
// answers to the greeting and to the connect request.
const std::string kSocksHello("\x05\x01\x00", 3);
const std::string kSocksChosen("\x05\x00", 2);
const std::string kSocksOkIPv4("\x05\x00\x00\x01\x7f\x00\x00\x01\x04\x00", 10);

// Each int is narrowed to one char, so zero bytes survive, which a string literal would cut off;
// Bytes({0, 21}) is two bytes long.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// One scripted proxy conversation and what the call must make of it.
struct FakeCase {
    const char* title;
    Kind kind;
    std::string host;
    uint16_t port;
    std::vector<ScriptedPeer::Step> script;
    End end;
    DWORD expected;
    std::string expectedRequest;  // empty: not checked
};

void PrintTo(const FakeCase& c, std::ostream* out) { *out << c.title; }

class FakeProxyTest : public ::testing::TestWithParam<FakeCase> {};

// The peer plays its script on its own thread, while the test connects and calls OpenProxyTunnel
// with -1 as the cancel descriptor.
TEST_P(FakeProxyTest, AnswersWithTheRightCode) {
    const FakeCase& c = GetParam();
    ScriptedPeer peer(c.script, c.end);
    Fd fd = ConnectToProxy(peer.port());
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(
        OpenProxyTunnel(fd.get(), -1, ProxyEntry{c.kind, "127.0.0.1", peer.port()}, c.host, c.port, kLongTimeoutMs),
        c.expected);
    // ReadSome asks for the 16 bytes of kTunnelBytes. Had the call consumed them, ReadSome would
    // wait out 30 s and return less.
    if (c.expected == 0) {
        // What the proxy sent after its reply belongs to the tunnel and is still there.
        EXPECT_EQ(testing::ReadSome(fd.get(), kTunnelBytes.size()), kTunnelBytes);
    }
    // Finish releases a held peer and joins it. The request is then every byte the script's steps
    // consumed; bytes sent after the last step are not recorded.
    const std::string request = peer.Finish();
    if (!c.expectedRequest.empty()) {
        EXPECT_EQ(request, c.expectedRequest);
    }
}

const std::string kHttpRequest = "CONNECT ftp.example:21 HTTP/1.1\r\nHost: ftp.example:21\r\n\r\n";

// Every HTTP script has one step that reads up to the blank line, so the reply goes out only after
// the whole CONNECT header. The Hold failures show the call judges the reply itself instead of
// waiting for a close.
INSTANTIATE_TEST_SUITE_P(
    Http, FakeProxyTest,
    ::testing::Values(
        FakeCase{"nothing but blank lines, more than a header may hold",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, std::string(40000, '\n')}},
                 End::Hold,
                 kErrCannotConnect,
                 kHttpRequest},
        FakeCase{"interim replies without end",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0,
                   [] {
                       // Forty interim replies and no final one; the call must fail with
                       // kErrCannotConnect, not keep waiting.
                       std::string replies;
                       for (int i = 0; i < 40; ++i) replies += "HTTP/1.1 100 Continue\r\n\r\n";
                       return replies;
                   }()}},
                 End::Hold,
                 kErrCannotConnect,
                 kHttpRequest},
        FakeCase{"200 with tunnel bytes in the same write",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "HTTP/1.1 200 Connection established\r\nProxy-agent: fake\r\n\r\n" + kTunnelBytes}},
                 End::Hold,
                 0,
                 kHttpRequest},
        FakeCase{"IPv6 literal in brackets",
                 Kind::Http,
                 "::1",
                 2121,
                 {{0, "HTTP/1.0 200 OK\r\n\r\n" + kTunnelBytes}},
                 End::Hold,
                 0,
                 "CONNECT [::1]:2121 HTTP/1.1\r\nHost: [::1]:2121\r\n\r\n"},
        FakeCase{"bracketed IPv6 host is not bracketed twice",
                 Kind::Http,
                 "[::1]",
                 21,
                 {{0, "HTTP/1.1 200 OK\r\n\r\n" + kTunnelBytes}},
                 End::Hold,
                 0,
                 "CONNECT [::1]:21 HTTP/1.1\r\nHost: [::1]:21\r\n\r\n"},
        FakeCase{"interim 100 before 200",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n" + kTunnelBytes}},
                 End::Hold,
                 0,
                 ""},
        FakeCase{"bare LF line ends",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "HTTP/1.1 200 OK\nX: y\n\n" + kTunnelBytes}},
                 End::Hold,
                 0,
                 ""},
        FakeCase{"407 authentication wanted",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"}},
                 End::Close,
                 kErrCannotConnect,
                 ""},
        FakeCase{"502 bad gateway",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "HTTP/1.1 502 Bad Gateway\r\n\r\n"}},
                 End::Hold,
                 kErrCannotConnect,
                 ""},
        FakeCase{"proxy says the name is unknown",
                 Kind::Http,
                 "nohost.example",
                 21,
                 {{0, "HTTP/1.1 503 Service Unavailable\r\nX-Squid-Error: ERR_DNS_FAIL 0\r\n\r\n"}},
                 End::Close,
                 kErrNameNotResolved,
                 ""},
        FakeCase{"not HTTP at all",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "220 I am an FTP server\r\n\r\n"}},
                 End::Hold,
                 kErrCannotConnect,
                 ""},
        FakeCase{"status that is not a number",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "HTTP/1.1 2x0 OK\r\n\r\n"}},
                 End::Hold,
                 kErrCannotConnect,
                 ""},
        FakeCase{"header over 16 KiB",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(17 * 1024, 'a') + "\r\n\r\n"}},
                 End::Hold,
                 kErrCannotConnect,
                 ""},
        FakeCase{"closed in the middle of the header",
                 Kind::Http,
                 "ftp.example",
                 21,
                 {{0, "HTTP/1.1 200 OK\r\nX: "}},
                 End::Close,
                 kErrConnectionAborted,
                 ""},
        FakeCase{
            "reset before any reply", Kind::Http, "ftp.example", 21, {{0, ""}}, End::Reset, kErrConnectionReset, ""}));

// The second step's read count matches the connect request the case expects: 5 + 11 + 2 = 18 for
// ftp.example, 11 being its length. It is 10 for an IPv4 literal and 22 for IPv6. Port 2121 goes
// out as 0x08 0x49, 8 * 256 + 73. The bound-address cases send addresses of other lengths, which
// must be consumed exactly, since the tunnel bytes follow them.
INSTANTIATE_TEST_SUITE_P(
    Socks5, FakeProxyTest,
    ::testing::Values(
        FakeCase{"domain name sent for the proxy to resolve",
                 Kind::Socks5,
                 "ftp.example",
                 21,
                 {{3, kSocksChosen}, {5 + 11 + 2, kSocksOkIPv4 + kTunnelBytes}},
                 End::Hold,
                 0,
                 kSocksHello + Bytes({5, 1, 0, 3, 11}) + "ftp.example" + Bytes({0, 21})},
        FakeCase{"IPv4 literal sent as address",
                 Kind::Socks5,
                 "10.1.2.3",
                 2121,
                 {{3, kSocksChosen}, {10, kSocksOkIPv4 + kTunnelBytes}},
                 End::Hold,
                 0,
                 kSocksHello + Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x08, 0x49})},
        FakeCase{"IPv6 literal sent as address",
                 Kind::Socks5,
                 "::1",
                 21,
                 {{3, kSocksChosen}, {22, kSocksOkIPv4 + kTunnelBytes}},
                 End::Hold,
                 0,
                 kSocksHello + Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 21})},
        FakeCase{"bound address given as IPv6",
                 Kind::Socks5,
                 "10.1.2.3",
                 21,
                 {{3, kSocksChosen}, {10, Bytes({5, 0, 0, 4}) + std::string(18, '\x01') + kTunnelBytes}},
                 End::Hold,
                 0,
                 ""},
        FakeCase{"bound address given as a name",
                 Kind::Socks5,
                 "10.1.2.3",
                 21,
                 {{3, kSocksChosen}, {10, Bytes({5, 0, 0, 3, 4}) + "name" + Bytes({0, 21}) + kTunnelBytes}},
                 End::Hold,
                 0,
                 ""},
        FakeCase{"no acceptable method",
                 Kind::Socks5,
                 "ftp.example",
                 21,
                 {{3, Bytes({5, 0xFF})}},
                 End::Hold,
                 kErrCannotConnect,
                 ""},
        FakeCase{"not SOCKS5", Kind::Socks5, "ftp.example", 21, {{3, Bytes({4, 0})}}, End::Hold, kErrCannotConnect, ""},
        FakeCase{"host unreachable",
                 Kind::Socks5,
                 "ftp.example",
                 21,
                 {{3, kSocksChosen}, {18, Bytes({5, 4, 0, 1, 0, 0, 0, 0, 0, 0})}},
                 End::Hold,
                 kErrCannotConnect,
                 ""},
        FakeCase{"connection refused",
                 Kind::Socks5,
                 "ftp.example",
                 21,
                 {{3, kSocksChosen}, {18, Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}},
                 End::Close,
                 kErrCannotConnect,
                 ""},
        FakeCase{"unknown address type",
                 Kind::Socks5,
                 "ftp.example",
                 21,
                 {{3, kSocksChosen}, {18, Bytes({5, 0, 0, 9, 0, 0, 0, 0, 0, 0})}},
                 End::Hold,
                 kErrCannotConnect,
                 ""},
        FakeCase{"closed after the method",
                 Kind::Socks5,
                 "ftp.example",
                 21,
                 {{3, kSocksChosen}, {18, ""}},
                 End::Close,
                 kErrConnectionAborted,
                 ""},
        FakeCase{"reset during the reply",
                 Kind::Socks5,
                 "ftp.example",
                 21,
                 {{3, kSocksChosen}, {18, Bytes({5, 0, 0})}},
                 End::Reset,
                 kErrConnectionReset,
                 ""}));

// Nothing usable can be asked of a proxy for these; nothing reaches it.
TEST(ProxyTunnelTest, RefusesHostsThatCannotBeSent) {
    // The explicit length keeps the embedded NUL in the fourth host. Each host is expected to
    // return 87 for both kinds.
    for (const std::string& host : {std::string(), std::string("a\r\nX-Evil: 1"), std::string("a b"),
                                    std::string("a\0b", 3), std::string(256, 'a')}) {
        for (Kind kind : {Kind::Http, Kind::Socks5}) {
            // An empty script accepts the connection and holds it without reading.
            ScriptedPeer peer({}, End::Hold);
            Fd fd = ConnectToProxy(peer.port());
            ASSERT_GE(fd.get(), 0);
            EXPECT_EQ(
                OpenProxyTunnel(fd.get(), -1, ProxyEntry{kind, "127.0.0.1", peer.port()}, host, 21, kLongTimeoutMs),
                87u);
            fd = Fd();
            EXPECT_EQ(peer.Finish(), "");
        }
    }
}

// Members initialise in declaration order, so peer_ is listening and its port known before fd_
// connects and entry_ copies the port.
class SilentProxyTest : public ::testing::TestWithParam<Kind> {
protected:
    ScriptedPeer peer_{{}, End::Hold};  // accepts, never answers
    Fd fd_ = ConnectToProxy(peer_.port());
    ProxyEntry entry_{GetParam(), "127.0.0.1", peer_.port()};
};

TEST_P(SilentProxyTest, TimesOut) {
    ASSERT_GE(fd_.get(), 0);
    // The peer never answers, so only the 200 ms time-out can end the call.
    EXPECT_EQ(OpenProxyTunnel(fd_.get(), -1, entry_, "ftp.example", 21, 200), kErrTimeout);
}

TEST_P(SilentProxyTest, CancelEndsTheWait) {
    ASSERT_GE(fd_.get(), 0);
    CancelPipe cancel;
    // Fires 100 ms in, while the call is blocked waiting for the proxy.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.Fire();
    });
    // Far longer than the test may take: the cancel, not the time-out, ends the call.
    const DWORD result = OpenProxyTunnel(fd_.get(), cancel.read.get(), entry_, "ftp.example", 21, 600000);
    // Joined before the check, so the thread never outlives `cancel`.
    canceller.join();
    EXPECT_EQ(result, kErrCancelled);
}

TEST_P(SilentProxyTest, CancelledBeforeTheStart) {
    ASSERT_GE(fd_.get(), 0);
    CancelPipe cancel;
    // Fired before the call starts: the result must be kErrCancelled although the proxy was
    // reachable.
    cancel.Fire();
    EXPECT_EQ(OpenProxyTunnel(fd_.get(), cancel.read.get(), entry_, "ftp.example", 21, kLongTimeoutMs), kErrCancelled);
    EXPECT_EQ(peer_.Finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SilentProxyTest, ::testing::Values(Kind::Http, Kind::Socks5),
                         [](const ::testing::TestParamInfo<Kind>& testCase) {
                             return std::string(testCase.param == Kind::Http ? "Http" : "Socks5");
                         });

}  // namespace
}  // namespace tarvel::inet
