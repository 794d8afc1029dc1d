// The control connection of a real session asks for TCP keep-alive, on the
// socket to the server itself and on the socket to a proxy that tunnels it.
// The socket is found through the handle table, as the library finds it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>

#include "inet/ftp_connection.h"
#include "inet/handle_table.h"
#include "inet/inet.h"
#include "inet/socket_io.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/ftp_server.h"
#include "tests/support/proxies/danted_proxy.h"
#include "tests/support/proxies/tinyproxy_proxy.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FtpServer;

// Which way the control connection reaches the server; each value runs the test once.
enum class Route { Direct, SocksProxy, HttpProxy };

// Looks the handle up in the handle table, the way the library does, and returns its control
// socket's descriptor. It returns -1 when the handle is unknown or is not a connection; the kind
// check is what makes the cast to FtpConnection sound.
int ControlSocketOf(HINTERNET connection) {
    const std::shared_ptr<InternetObject> object = FindHandle(connection);
    if (!object || object->Kind() != ObjectKind::Connection) return -1;
    return static_cast<FtpConnection&>(*object).Control().Fd();
}

// The value starts at -1, so -1 also stands for a failed getsockopt.
int IntOption(int fd, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    return ::getsockopt(fd, level, name, &value, &length) == 0 ? value : -1;
}

// Holds the FTP server and both proxies; a proxy is started only by the route that goes through
// it.
class ControlKeepAlive : public ::testing::TestWithParam<Route> {
protected:
    FtpServer m_server;
    tarvel::testing::DantedProxy m_socks;
    tarvel::testing::TinyProxy m_http;
};

// Gives each instance a readable name; "Unknown" is reached only for a value outside the three
// routes.
INSTANTIATE_TEST_SUITE_P(Routes, ControlKeepAlive,
                         ::testing::Values(Route::Direct, Route::SocksProxy, Route::HttpProxy),
                         [](const auto& testCase) {
                             switch (testCase.param) {
                             case Route::Direct: return "Direct";
                             case Route::SocksProxy: return "SocksProxy";
                             case Route::HttpProxy: return "HttpProxy";
                             }
                             return "Unknown";
                         });

TEST_P(ControlKeepAlive, TheControlSocketProbesAfterAMinuteOfQuiet) {
    std::string proxyList;  // empty: direct
    std::uint16_t proxyPort = 0;
    switch (GetParam()) {
    case Route::Direct: break;
    case Route::SocksProxy:
        // A missing proxy binary skips the case instead of failing it.
        if (tarvel::testing::DantedProxy::Binary().empty()) GTEST_SKIP() << "danted is not installed";
        ASSERT_TRUE(m_socks.Start()) << m_socks.Log();
        proxyPort = m_socks.port();
        // The "socks=" prefix marks a SOCKS proxy in the WinInet-style list, while the bare
        // host:port used for HTTP below names a plain proxy.
        proxyList = "socks=127.0.0.1:" + std::to_string(proxyPort);
        break;
    case Route::HttpProxy:
        if (tarvel::testing::TinyProxy::Binary().empty()) GTEST_SKIP() << "tinyproxy is not installed";
        ASSERT_TRUE(m_http.Start({m_server.port()})) << m_http.Log();
        proxyPort = m_http.port();
        proxyList = "127.0.0.1:" + std::to_string(proxyPort);
        break;
    }
    // An empty list opens a direct session with no proxy string; otherwise the list goes in as a
    // proxy session.
    Handle session(InternetOpenA("inet_tests", proxyList.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                                 proxyList.empty() ? nullptr : proxyList.c_str(), nullptr, 0));
    ASSERT_TRUE(session) << GetLastError();
    Handle connection(InternetConnectA(session.get(), m_server.host().c_str(), m_server.port(), m_server.user().c_str(),
                                       m_server.password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0));
    ASSERT_TRUE(connection) << GetLastError() << " " << LastResponse();

    // The descriptor comes straight from the handle table, with no extra connection, so the
    // options read below are those of the live session.
    const int fd = ControlSocketOf(connection.get());
    ASSERT_GE(fd, 0);
    // The socket the dialogue runs on: to the proxy when there is one.
    EXPECT_EQ(PeerAddress(fd).Port(), proxyList.empty() ? m_server.port() : proxyPort);
    // Each option must equal the library's constant: keep-alive switched on, and the idle time,
    // probe interval and probe count.
    EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), kKeepAliveIdleSeconds);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), kKeepAliveIntervalSeconds);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPCNT), kKeepAliveProbes);
    // Set, the session still works.
    ASSERT_TRUE(FtpCommandA(connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "NOOP", 0, nullptr)) << GetLastError();
}

}  // namespace
}  // namespace tarvel::inet::testing
