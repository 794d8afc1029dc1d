// Sessions through real proxies on loopback: SOCKS5 (danted) and HTTP
// CONNECT (tinyproxy), named in the proxy list or taken from the environment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/ftp_server.h"
#include "tests/support/proxies/danted_proxy.h"
#include "tests/support/proxies/tinyproxy_proxy.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FtpServer;
using tarvel::test::FtpServerOptions;

// A passive port range of its own per test process, so that the HTTP proxy
// can be told which ports it may tunnel to.
FtpServerOptions WithPassiveRange() {
    // Gives each process 20 passive ports from a base taken from its pid. For pid 4242, 4242 %
    // 1500 = 1242, so the range is 30000 + 1242 * 20 = 54840 to 54859. The highest base, 59980,
    // still ends within 16 bits at 59999. Pids that differ by a multiple of 1500 get the same
    // range.
    FtpServerOptions options;
    options.passivePortFirst = static_cast<std::uint16_t>(30000 + (::getpid() % 1500) * 20);
    options.passivePortLast = static_cast<std::uint16_t>(options.passivePortFirst + 19);
    return options;
}

// Each test gets its own FtpServer built on that range, and the helpers below work against it.
class ProxySession : public ::testing::Test {
protected:
    // Downloads through a session of the given access type and checks the bytes.
    void ExpectDownloadThrough(DWORD accessType, const char* proxyList, DWORD passiveFlag = INTERNET_FLAG_PASSIVE) {
        // 150 KiB plus 3 bytes, 153603 in all, so the length is not a multiple of 1024.
        const std::string pattern = BinaryPattern(150 * 1024 + 3);
        m_server.WriteFile("via-proxy.bin", pattern);
        Handle session(InternetOpenA("inet_tests", accessType, proxyList, nullptr, 0));
        ASSERT_TRUE(session) << GetLastError();
        Handle connection(InternetConnectA(session.get(), m_server.host().c_str(), m_server.port(),
                                           m_server.user().c_str(), m_server.password().c_str(), INTERNET_SERVICE_FTP,
                                           passiveFlag, 0));
        ASSERT_TRUE(connection) << GetLastError();
        // A second download on the same connection checks that control and data still work through
        // the proxy after the first transfer has ended. INTERNET_FLAG_RELOAD asks for the file
        // from the server each time.
        for (int round = 0; round < 2; ++round) {
            Handle file(FtpOpenFileA(connection.get(), "via-proxy.bin", GENERIC_READ,
                                     INTERNET_FLAG_RELOAD | FTP_TRANSFER_TYPE_BINARY, 0));
            ASSERT_TRUE(file) << GetLastError() << " " << LastResponse();
            std::string content;
            EXPECT_TRUE(ReadAll(file.get(), content)) << GetLastError();
            EXPECT_EQ(content, pattern);
        }
    }

    // Returns the control port followed by every passive port, 21 ports in all, which is the set
    // the HTTP proxy may tunnel to. p is unsigned, so the loop would still end even if the last
    // port were 65535.
    std::vector<std::uint16_t> ServerPorts() const {
        std::vector<std::uint16_t> ports = {m_server.port()};
        for (unsigned p = m_options.passivePortFirst; p <= m_options.passivePortLast; ++p) {
            ports.push_back(static_cast<std::uint16_t>(p));
        }
        return ports;
    }

    // Declared before m_server because members are built in declaration order, and m_server is
    // built from m_options.
    FtpServerOptions m_options = WithPassiveRange();
    FtpServer m_server{m_options};
};

TEST_F(ProxySession, NamedSocksProxyCarriesControlAndData) {
    if (tarvel::testing::DantedProxy::Binary().empty()) GTEST_SKIP() << "danted is not installed";
    tarvel::testing::DantedProxy proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Log();
    // The socks= prefix names a SOCKS proxy in the proxy list. The HTTP test below gives a bare
    // host:port instead.
    const std::string list = "socks=127.0.0.1:" + std::to_string(proxy.port());
    ExpectDownloadThrough(INTERNET_OPEN_TYPE_PROXY, list.c_str());
}

TEST_F(ProxySession, NamedHttpProxyTunnelsWithConnect) {
    if (tarvel::testing::TinyProxy::Binary().empty()) GTEST_SKIP() << "tinyproxy is not installed";
    tarvel::testing::TinyProxy proxy;
    // The proxy is given the control port and the passive ports so that CONNECT to each of them is
    // allowed.
    ASSERT_TRUE(proxy.Start(ServerPorts())) << proxy.Log();
    const std::string list = "127.0.0.1:" + std::to_string(proxy.port());
    ExpectDownloadThrough(INTERNET_OPEN_TYPE_PROXY, list.c_str());
}

TEST_F(ProxySession, PreconfiguredProxyComesFromTheEnvironment) {
    if (tarvel::testing::DantedProxy::Binary().empty()) GTEST_SKIP() << "danted is not installed";
    tarvel::testing::DantedProxy proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Log();
    // Here the proxy comes only from the ftp_proxy variable, with a socks5 scheme. Both spellings
    // of no_proxy are cleared so that no inherited value takes part.
    const std::string url = "socks5://127.0.0.1:" + std::to_string(proxy.port());
    ::setenv("ftp_proxy", url.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    // An ASSERT that fails inside the helper returns only from the helper, so ftp_proxy is still
    // removed on the next line.
    ExpectDownloadThrough(INTERNET_OPEN_TYPE_PRECONFIG, nullptr);
    ::unsetenv("ftp_proxy");
}

TEST_F(ProxySession, ActiveModeThroughAProxyIsRefusedClearly) {
    if (tarvel::testing::DantedProxy::Binary().empty()) GTEST_SKIP() << "danted is not installed";
    tarvel::testing::DantedProxy proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Log();
    const std::string list = "socks=127.0.0.1:" + std::to_string(proxy.port());
    m_server.WriteFile("x.bin", "x");
    // The connect below passes flags 0, which leaves out INTERNET_FLAG_PASSIVE and so asks for
    // active mode. The connect still succeeds; only opening a file is refused.
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_PROXY, list.c_str(), nullptr, 0));
    Handle connection(InternetConnectA(session.get(), m_server.host().c_str(), m_server.port(), m_server.user().c_str(),
                                       m_server.password().c_str(), INTERNET_SERVICE_FTP, 0, 0));
    ASSERT_TRUE(connection) << GetLastError();
    EXPECT_EQ(FtpOpenFileA(connection.get(), "x.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPERATION);
}

TEST_F(ProxySession, UnreachableProxyCannotConnect) {
    // A port nobody listens on: take one and let it go again.
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_PROXY, "socks=127.0.0.1:1", nullptr, 0));
    ASSERT_TRUE(session);
    EXPECT_EQ(InternetConnectA(session.get(), m_server.host().c_str(), m_server.port(), m_server.user().c_str(),
                               m_server.password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
}

}  // namespace
}  // namespace tarvel::inet::testing
