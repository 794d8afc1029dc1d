// Tunnels through real proxies: Dante's danted (SOCKS5) and tinyproxy (HTTP CONNECT).
#include <gtest/gtest.h>

#include <memory>

#include "inet/proxy.h"
#include "tests/inet_proxy/loopback_peers.h"
#include "tests/inet_proxy/tunnel_test_support.h"
#include "tests/support/proxies/danted_proxy.h"
#include "tests/support/proxies/tinyproxy_proxy.h"

namespace tarvel::inet {
namespace {

using testing::ConnectToProxy;
using testing::Fd;
using testing::ReadSome;
using testing::WriteAll;

// Code each failing tunnel test expects from OpenProxyTunnel, both when nothing listens on the
// destination port and when the proxy refuses the destination by its own rules.
constexpr DWORD kErrCannotConnect = 12029;
constexpr int kTimeoutMs = 30000;
// The greeting the server is built with; the first read after the tunnel opens must return exactly
// these bytes, so none may be lost behind the proxy's reply.
const std::string kGreeting = "220 tunnel end ready\r\n";

enum class RealProxy { Danted, Tinyproxy };

// Gives each instantiation a readable suffix, danted or tinyproxy, in the test names.
std::string Name(const ::testing::TestParamInfo<RealProxy>& info) {
    return info.param == RealProxy::Danted ? "danted" : "tinyproxy";
}

class RealProxyTunnelTest : public ::testing::TestWithParam<RealProxy> {
protected:
    void SetUp() override {
        if (GetParam() == RealProxy::Danted) {
            if (testing::DantedProxy::Binary().empty()) GTEST_SKIP() << "danted is not installed";
            auto danted = std::make_unique<testing::DantedProxy>();
            ASSERT_TRUE(danted->Start()) << "danted did not start:\n" << danted->Log();
            proxy_ = std::move(danted);
            entry_ = ProxyEntry{ProxyEntry::Kind::Socks5, "127.0.0.1", proxy_->port()};
        } else {
            if (testing::TinyProxy::Binary().empty()) GTEST_SKIP() << "tinyproxy is not installed";
            auto tiny = std::make_unique<testing::TinyProxy>();
            ASSERT_TRUE(tiny->Start({server_.port(), closedPort_})) << "tinyproxy did not start:\n" << tiny->Log();
            proxy_ = std::move(tiny);
            entry_ = ProxyEntry{ProxyEntry::Kind::Http, "127.0.0.1", proxy_->port()};
        }
    }

    // Runs the proxy handshake on an already connected socket and returns 0 on success or the
    // error code the tests compare against.
    DWORD Tunnel(const Fd& fd, const std::string& host, uint16_t port) {
        return OpenProxyTunnel(fd.get(), -1, entry_, host, port, kTimeoutMs);
    }

    testing::GreetingEchoServer server_{kGreeting};
    // Members are initialised in the constructor, before SetUp runs, so the server's port and this
    // port already exist when tinyproxy is configured with them.
    uint16_t closedPort_ = testing::FreeLoopbackPort();
    std::unique_ptr<testing::LoopbackProxy> proxy_;
    ProxyEntry entry_{};
};

TEST_P(RealProxyTunnelTest, CarriesBytesBothWaysFromTheFirstOne) {
    // A literal address and a name are both tunneled, so both forms of destination go through the
    // handshake.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        Fd fd = ConnectToProxy(proxy_->port());
        ASSERT_GE(fd.get(), 0);
        ASSERT_EQ(Tunnel(fd, host, server_.port()), 0u) << proxy_->Log();
        // The server greets at once, often in the same segment as the proxy's reply.
        EXPECT_EQ(ReadSome(fd.get(), kGreeting.size()), kGreeting);
        // A 3002-byte line written after the greeting must come back byte for byte, checking the
        // client-to-server direction through the tunnel.
        const std::string line = "NOOP " + std::string(3000, 'x') + "\r\n";
        ASSERT_TRUE(WriteAll(fd.get(), line));
        EXPECT_EQ(ReadSome(fd.get(), line.size()), line);
    }
}

TEST_P(RealProxyTunnelTest, ClosedPortCannotBeReached) {
    Fd fd = ConnectToProxy(proxy_->port());
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(Tunnel(fd, "127.0.0.1", closedPort_), kErrCannotConnect) << proxy_->Log();
}

TEST_P(RealProxyTunnelTest, RefusedDestinationCannotBeReached) {
    // danted only passes loopback destinations, tinyproxy only the configured ports.
    Fd fd = ConnectToProxy(proxy_->port());
    ASSERT_GE(fd.get(), 0);
    const bool danted = GetParam() == RealProxy::Danted;
    // danted gets an address outside loopback with the live server port; tinyproxy gets loopback
    // with port 9, which is not among the ports it was started with.
    EXPECT_EQ(Tunnel(fd, danted ? "192.0.2.1" : "127.0.0.1", danted ? server_.port() : uint16_t{9}), kErrCannotConnect)
        << proxy_->Log();
}

INSTANTIATE_TEST_SUITE_P(Proxies, RealProxyTunnelTest, ::testing::Values(RealProxy::Danted, RealProxy::Tinyproxy),
                         Name);

}  // namespace
}  // namespace tarvel::inet
