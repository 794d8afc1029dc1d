// Explicit FTPS against pyftpdlib's TLS handler (TLS required on control and
// data connections) with certificates from a test CA made for the run, which
// the client is told to trust through SSL_CERT_FILE: byte-exact transfers
// both ways in both modes and through both proxies, each certificate problem
// failing before the account is sent, the password never on the wire in
// clear, and a handshake that never comes ending at cancel or time-out.
// A failed handshake leaves OpenSSL's reason as the thread's error detail.
// Implicit FTPS (TLS from the first byte) against the same server made to
// secure each control connection as it accepts it.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "inet/error_detail.h"
#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/inet/recording_relay.h"
#include "tests/support/fake_ftp_peer.h"
#include "tests/support/ftp_server.h"
#include "tests/support/proxies/danted_proxy.h"
#include "tests/support/proxies/tinyproxy_proxy.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/tls_certificates.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FakeFtpPeer;
using tarvel::test::FtpServer;
using tarvel::test::FtpServerOptions;
using tarvel::test::TlsCertificates;

constexpr auto kGenerousWait = std::chrono::seconds(60);

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

struct ConnectResult {
    Handle connection;
    DWORD error = 0;
    std::string reason;  // the thread's error detail for `error`
};

class Ftps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_certificates = std::make_unique<TlsCertificates>(); }
    static void TearDownTestSuite() { s_certificates.reset(); }

    void SetUp() override { m_caBundle.emplace("SSL_CERT_FILE", s_certificates->Ca().string()); }
    void TearDown() override { m_caBundle.reset(); }

    // A TLS server with the named certificate ("" for plain FTP), logging the commands it gets.
    static FtpServerOptions Options(const std::string& certificate) {
        static int serial = 0;
        FtpServerOptions options;
        if (!certificate.empty()) options.tlsCertificate = s_certificates->Server(certificate);
        options.commandLog = s_certificates->Dir() / ("commands-" + std::to_string(++serial) + ".log");
        return options;
    }

    static ConnectResult Connect(HINTERNET session, const std::string& host, std::uint16_t port,
                                 const FtpServer& server, DWORD flags) {
        ConnectResult result;
        result.connection = Handle(InternetConnectA(session, host.c_str(), port, server.user().c_str(),
                                                    server.password().c_str(), INTERNET_SERVICE_FTP, flags, 0));
        if (!result.connection) {
            result.error = GetLastError();
            result.reason = LastErrorDetail(result.error);
        }
        return result;
    }

    static void ExpectRoundTrip(HINTERNET connection, const FtpServer& server, const std::string& name) {
        const std::string pattern = BinaryPattern(300 * 1024 + 7);
        {
            Handle upload(FtpOpenFileA(connection, name.c_str(), GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY, 0));
            ASSERT_TRUE(upload) << GetLastError() << " " << LastResponse();
            ASSERT_TRUE(WriteAll(upload.get(), pattern, 64 * 1024)) << GetLastError();
            ASSERT_TRUE(upload.Close()) << GetLastError() << " " << LastResponse();
        }
        EXPECT_EQ(server.ReadFile(name), pattern);
        ExpectDownload(connection, name, pattern);
    }

    static void ExpectDownload(HINTERNET connection, const std::string& name, const std::string& pattern) {
        Handle download(
            FtpOpenFileA(connection, name.c_str(), GENERIC_READ, INTERNET_FLAG_RELOAD | FTP_TRANSFER_TYPE_BINARY, 0));
        ASSERT_TRUE(download) << GetLastError() << " " << LastResponse();
        std::string content;
        EXPECT_TRUE(ReadAll(download.get(), content, 16 * 1024)) << GetLastError();
        EXPECT_EQ(content, pattern);
    }

    static std::unique_ptr<TlsCertificates> s_certificates;
    std::optional<tarvel::test::ScopedEnvironment> m_caBundle;  // the test CA, trusted while a test runs
};

std::unique_ptr<TlsCertificates> Ftps::s_certificates;

// Passive by IPv4 and IPv6 address, active by host name (SNI and a name check).
struct Mode {
    const char* name;
    DWORD flags;
    const char* serverHost;
    const char* host;  // what the client connects to
};

class FtpsModes : public Ftps, public ::testing::WithParamInterface<Mode> {};

TEST_P(FtpsModes, TransfersAreByteExactAndResume) {
    FtpServerOptions options = Options("good");
    options.host = GetParam().serverHost;
    FtpServer server(options);
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    ConnectResult connected =
        Connect(session.get(), GetParam().host, server.port(), server, GetParam().flags | INTERNET_FLAG_SECURE);
    ASSERT_TRUE(connected.connection) << connected.error << " " << LastResponse();
    ExpectRoundTrip(connected.connection.get(), server, "secure.bin");

    ASSERT_TRUE(FtpCommandA(connected.connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "REST 100000", 0, nullptr));
    Handle rest(FtpOpenFileA(connected.connection.get(), "secure.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0));
    ASSERT_TRUE(rest) << GetLastError() << " " << LastResponse();
    std::string tail;
    EXPECT_TRUE(ReadAll(rest.get(), tail, 4096)) << GetLastError();
    EXPECT_EQ(tail, server.ReadFile("secure.bin").substr(100000));

    const std::vector<std::string> commands = server.ReceivedCommands();
    const auto auth = std::find(commands.begin(), commands.end(), "AUTH");
    const auto prot = std::find(commands.begin(), commands.end(), "PROT");
    const auto user = std::find(commands.begin(), commands.end(), "USER");
    EXPECT_TRUE(auth < prot && prot < user && user != commands.end());
    // Upload, download and the resumed download: each data connection resumed the control session.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "DATA-TLS RESUMED"), 3);
    EXPECT_FALSE(Contains(commands, "DATA-TLS NEW"));
}

INSTANTIATE_TEST_SUITE_P(Both, FtpsModes,
                         ::testing::Values(Mode{"PassiveByAddress", INTERNET_FLAG_PASSIVE, "127.0.0.1", "127.0.0.1"},
                                           Mode{"PassiveByIpv6Address", INTERNET_FLAG_PASSIVE, "::1", "::1"},
                                           Mode{"ActiveByName", 0, "127.0.0.1", "localhost"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Servers differ on what a data connection's handshake must follow: some
// hold their 1xx reply until the handshake is done, others reset a data
// connection whose handshake comes before the transfer command. Transfers
// both ways, in both modes, work with either.
struct OrderCase {
    const char* name;
    FtpServerOptions::DataTlsOrder order;
    DWORD flags;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FtpsDataOrder : public Ftps, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(FtpsDataOrder, TransfersWorkWhicheverOrderTheServerWants) {
    FtpServerOptions options = Options("good");
    options.dataTlsOrder = GetParam().order;
    FtpServer server(options);
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    // A client and a server each waiting for the other end this way, not at the default time-out.
    DWORD timeoutMs = 20000;
    ASSERT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof timeoutMs));
    ConnectResult connected =
        Connect(session.get(), server.host(), server.port(), server, GetParam().flags | INTERNET_FLAG_SECURE);
    ASSERT_TRUE(connected.connection) << connected.error << " " << LastResponse();
    ExpectRoundTrip(connected.connection.get(), server, "ordered.bin");
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FtpsDataOrder,
    ::testing::Values(
        OrderCase{"HandshakeFirstPassive", FtpServerOptions::DataTlsOrder::handshakeFirst, INTERNET_FLAG_PASSIVE},
        OrderCase{"HandshakeFirstActive", FtpServerOptions::DataTlsOrder::handshakeFirst, 0},
        OrderCase{"CommandFirstPassive", FtpServerOptions::DataTlsOrder::commandFirst, INTERNET_FLAG_PASSIVE},
        OrderCase{"CommandFirstActive", FtpServerOptions::DataTlsOrder::commandFirst, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Through a proxy the TLS session runs end to end, from the client to the server.
class FtpsProxy : public Ftps {
protected:
    FtpServerOptions ProxyOptions() {
        FtpServerOptions options = Options("good");
        options.passivePortFirst = static_cast<std::uint16_t>(45000 + (::getpid() % 1000) * 10);
        options.passivePortLast = static_cast<std::uint16_t>(options.passivePortFirst + 9);
        return options;
    }
    // `uploadToo` false: the file is put on the server directly and only fetched.
    void ExpectRoundTripThrough(const std::string& proxyList, const FtpServer& server, bool uploadToo = true) {
        Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_PROXY, proxyList.c_str(), nullptr, 0));
        ASSERT_TRUE(session) << GetLastError();
        ConnectResult connected =
            Connect(session.get(), server.host(), server.port(), server, INTERNET_FLAG_PASSIVE | INTERNET_FLAG_SECURE);
        ASSERT_TRUE(connected.connection) << connected.error << " " << LastResponse();
        if (uploadToo) {
            ExpectRoundTrip(connected.connection.get(), server, "tunnelled.bin");
            return;
        }
        const std::string pattern = BinaryPattern(300 * 1024 + 7);
        server.WriteFile("tunnelled.bin", pattern);
        ExpectDownload(connected.connection.get(), "tunnelled.bin", pattern);
    }
};

TEST_F(FtpsProxy, SocksTunnelCarriesTls) {
    if (tarvel::testing::DantedProxy::Binary().empty()) GTEST_SKIP() << "danted is not installed";
    FtpServer server(ProxyOptions());
    tarvel::testing::DantedProxy proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Log();
    ExpectRoundTripThrough("socks=127.0.0.1:" + std::to_string(proxy.port()), server);
}

TEST_F(FtpsProxy, HttpConnectTunnelCarriesTls) {
    if (tarvel::testing::TinyProxy::Binary().empty()) GTEST_SKIP() << "tinyproxy is not installed";
    const FtpServerOptions options = ProxyOptions();
    FtpServer server(options);
    std::vector<std::uint16_t> ports = {server.port()};
    for (unsigned p = options.passivePortFirst; p <= options.passivePortLast; ++p) {
        ports.push_back(static_cast<std::uint16_t>(p));
    }
    tarvel::testing::TinyProxy proxy;
    ASSERT_TRUE(proxy.Start(ports)) << proxy.Log();
    // Only a download: tinyproxy passes the client's end of an upload on to
    // the server before all of the data at times, and pyftpdlib takes a TLS
    // stream that ends without close_notify for a complete file, so an upload
    // through this pair can arrive cut short under a 226 (uploads through a
    // tunnel are shown byte-exact through danted above).
    ExpectRoundTripThrough("127.0.0.1:" + std::to_string(proxy.port()), server, false);
}

// Each problem ends the connect before USER: no account data goes out. A
// certificate's code comes with OpenSSL's verification error; a server that
// refuses AUTH ends it before any handshake, with its own reply as the reason
// (not the one the connect before it left on this thread).
TEST_F(Ftps, CertificateProblemsAndPlainServersFailBeforeTheAccount) {
    struct Case {
        const char* certificate;  // "": a server without TLS
        const char* host;
        bool trustTestCa;  // false: SSL_CERT_FILE unset, the system's trust store alone
        DWORD expected;
        long verifyError;  // X509_V_OK: no certificate was looked at
    };
    // What pyftpdlib without TLS answers to AUTH TLS.
    const std::string plainRefusal = "500 Command \"AUTH\" not understood.";
    const Case cases[] = {
        {"unknown-ca", "127.0.0.1", true, ERROR_INTERNET_INVALID_CA, X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN},
        {"good", "127.0.0.1", false, ERROR_INTERNET_INVALID_CA, X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN},
        {"other-name", "127.0.0.1", true, ERROR_INTERNET_SEC_CERT_CN_INVALID, X509_V_ERR_IP_ADDRESS_MISMATCH},
        {"other-name", "localhost", true, ERROR_INTERNET_SEC_CERT_CN_INVALID, X509_V_ERR_HOSTNAME_MISMATCH},
        {"expired", "127.0.0.1", true, ERROR_INTERNET_SEC_CERT_DATE_INVALID, X509_V_ERR_CERT_HAS_EXPIRED},
        {"", "127.0.0.1", true, ERROR_INTERNET_SECURITY_CHANNEL_ERROR, X509_V_OK},
    };
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " " + c.host + (c.trustTestCa ? "" : " untrusted CA"));
        if (c.trustTestCa) {
            ::setenv("SSL_CERT_FILE", s_certificates->Ca().c_str(), 1);
        } else {
            ::unsetenv("SSL_CERT_FILE");
        }
        FtpServer server(Options(c.certificate));
        const ConnectResult connected =
            Connect(session.get(), c.host, server.port(), server, INTERNET_FLAG_PASSIVE | INTERNET_FLAG_SECURE);
        EXPECT_FALSE(connected.connection);
        EXPECT_EQ(connected.error, c.expected);
        EXPECT_EQ(connected.reason,
                  c.verifyError == X509_V_OK ? plainRefusal : X509_verify_cert_error_string(c.verifyError));
        const std::vector<std::string> commands = server.ReceivedCommands();
        EXPECT_TRUE(Contains(commands, "AUTH"));
        EXPECT_FALSE(Contains(commands, "USER"));
        EXPECT_FALSE(Contains(commands, "PASS"));
    }
}

// What the client sends on the control connection, recorded on the way:
// the password is there in plain FTP and nowhere under TLS.
TEST_F(Ftps, PasswordNeverCrossesTheWireInClear) {
    for (const bool secure : {true, false}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        FtpServer server(Options(secure ? "good" : ""));
        server.WriteFile("small.txt", "hello");
        std::string sent;
        {
            RecordingRelay relay(server.port());
            Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
            const DWORD flags = INTERNET_FLAG_PASSIVE | (secure ? INTERNET_FLAG_SECURE : 0);
            ConnectResult connected = Connect(session.get(), "127.0.0.1", relay.port(), server, flags);
            ASSERT_TRUE(connected.connection) << connected.error << " " << LastResponse();
            Handle file(
                FtpOpenFileA(connected.connection.get(), "small.txt", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0));
            ASSERT_TRUE(file) << GetLastError();
            std::string content;
            EXPECT_TRUE(ReadAll(file.get(), content));
            EXPECT_EQ(content, "hello");
            file.Close();
            connected.connection.Close();
            session.Close();
            sent = relay.ClientBytes();
        }
        EXPECT_EQ(sent.find("AUTH TLS") != std::string::npos, secure);
        EXPECT_EQ(sent.find(server.password()) != std::string::npos, !secure);
        EXPECT_EQ(sent.find("RETR small.txt") != std::string::npos, !secure);
    }
}

// Implicit FTPS: the client's first byte opens the TLS handshake (a
// handshake record, 0x16), the greeting comes over TLS, no AUTH is sent,
// PBSZ 0 and PROT P come before the account, and nothing of the dialogue
// crosses the wire in clear; the data connections are protected as with
// explicit FTPS.
TEST_F(Ftps, ImplicitTlsSecuresTheConnectionFromItsFirstByte) {
    constexpr char kTlsHandshakeRecord = 0x16;
    FtpServerOptions options = Options("good");
    options.implicitTls = true;
    FtpServer server(options);
    const std::string pattern = BinaryPattern(200 * 1024 + 3);
    server.WriteFile("implicit.bin", pattern);
    std::string sent;
    {
        RecordingRelay relay(server.port());
        Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        ConnectResult connected =
            Connect(session.get(), "127.0.0.1", relay.port(), server, INTERNET_FLAG_PASSIVE | TARVEL_FLAG_IMPLICIT_TLS);
        ASSERT_TRUE(connected.connection) << connected.error << " " << connected.reason << " " << LastResponse();
        ExpectDownload(connected.connection.get(), "implicit.bin", pattern);
        connected.connection.Close();
        session.Close();
        sent = relay.ClientBytes();
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), kTlsHandshakeRecord);
    for (const std::string& clear :
         {std::string("AUTH"), std::string("USER"), server.password(), std::string("PBSZ"), std::string("RETR")}) {
        EXPECT_EQ(sent.find(clear), std::string::npos) << clear;
    }
    const std::vector<std::string> commands = server.ReceivedCommands();
    EXPECT_FALSE(Contains(commands, "AUTH"));
    const auto pbsz = std::find(commands.begin(), commands.end(), "PBSZ");
    const auto prot = std::find(commands.begin(), commands.end(), "PROT");
    const auto user = std::find(commands.begin(), commands.end(), "USER");
    EXPECT_TRUE(pbsz < prot && prot < user && user != commands.end());
    EXPECT_TRUE(Contains(commands, "DATA-TLS RESUMED"));
}

// An implicit FTPS connect that cannot be secured ends before any command:
// a certificate nobody trusts, with OpenSSL's verification error; a server
// that greets in clear (explicit FTPS, or none), with the handshake's own
// failure. Never a fall-back to plain text: the server hears no command.
TEST_F(Ftps, ImplicitTlsNeverFallsBackToPlainText) {
    struct Case {
        const char* certificate;  // "": a server without TLS
        bool implicitServer;
        DWORD expected;
        std::string reason;
    };
    const Case cases[] = {
        {"unknown-ca", true, ERROR_INTERNET_INVALID_CA,
         X509_verify_cert_error_string(X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN)},
        {"good", false, ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "wrong version number"},
        {"", false, ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "wrong version number"},
    };
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + (c.implicitServer ? " implicit" : " greets in clear"));
        FtpServerOptions options = Options(c.certificate);
        options.implicitTls = c.implicitServer;
        FtpServer server(options);
        const ConnectResult connected = Connect(session.get(), "127.0.0.1", server.port(), server,
                                                INTERNET_FLAG_PASSIVE | TARVEL_FLAG_IMPLICIT_TLS);
        EXPECT_FALSE(connected.connection);
        EXPECT_EQ(connected.error, c.expected);
        EXPECT_EQ(connected.reason, c.reason);
        for (const char* command : {"AUTH", "USER", "PASS", "PBSZ"}) {
            EXPECT_FALSE(Contains(server.ReceivedCommands(), command)) << command;
        }
    }
}

// A server that refuses AUTH TLS, or agrees and then answers the client's
// hello with no TLS, or closes: the transcript ends at AUTH TLS (and the
// hello). A handshake that failed tells why in OpenSSL's words, a refusal in
// the server's (its whole reply, one line); the refusal that follows on this
// thread does not show the handshake's reason again.
TEST_F(Ftps, RefusedOrBrokenTlsEndsTheConnect) {
    enum class Then { WaitForClose, AnswerTheHello, Close };
    struct Case {
        const char* answer;
        Then then;
        const char* reason;
        // A close that meets the client's hello on its way may reach the
        // client as a reset instead: either way the handshake ends.
        const char* orReason = nullptr;
    };
    const Case cases[] = {
        {"234 Go ahead.\r\n", Then::AnswerTheHello, "wrong version number"},
        {"500 Not understood.\r\n", Then::WaitForClose, "500 Not understood."},
        {"431-No TLS here.\r\n431 Try plain FTP.\r\n", Then::WaitForClose, "431-No TLS here.  431 Try plain FTP."},
        {"234 Go ahead.\r\n", Then::Close, "connection closed by the peer during the handshake",
         "Connection reset by peer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        FakeFtpPeer peer([&c](FakeFtpPeer::Session& s) {
            if (!s.Send("220 Peer ready.\r\n") || !s.ReadUntil("AUTH")) return;
            s.Send(c.answer);
            if (c.then == Then::Close) return;
            // OpenSSL's hello always holds a 0x0A byte (the supported_groups
            // extension's type), so it reads as a line.
            if (c.then == Then::AnswerTheHello && (!s.ReadLine() || !s.Send("this is no TLS\r\n"))) return;
            s.WaitForClientClose();
        });
        Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        Handle connection(InternetConnectA(session.get(), "127.0.0.1", peer.port(), "tester", "s3cret",
                                           INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE | INTERNET_FLAG_SECURE, 0));
        EXPECT_FALSE(connection);
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
        const std::string reason = LastErrorDetail(ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
        if (c.orReason == nullptr || reason != c.orReason) {
            EXPECT_EQ(reason, c.reason);
        }
        const std::vector<std::string> received = peer.Received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.front(), "AUTH TLS");
        EXPECT_EQ(received.size(), c.then == Then::AnswerTheHello ? 2u : 1u);
    }
}

// A peer that agrees to TLS and then never speaks it: closing the session
// wakes the connect, and so does the receive time-out.
TEST_F(Ftps, SilentHandshakeEndsAtCloseOrTimeout) {
    for (const bool byClose : {true, false}) {
        SCOPED_TRACE(byClose ? "close" : "time-out");
        FakeFtpPeer peer([](FakeFtpPeer::Session& s) {
            if (!s.Send("220 Peer ready.\r\n") || !s.ReadUntil("AUTH")) return;
            s.Send("234 Go ahead.\r\n");
            s.WaitForClientClose();
        });
        Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        if (!byClose) {
            DWORD timeout = 500;
            ASSERT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
        }
        const HINTERNET sessionHandle = session.get();
        auto connect = std::async(std::launch::async, [&peer, sessionHandle] {
            const HINTERNET connection =
                InternetConnectA(sessionHandle, "127.0.0.1", peer.port(), "tester", "s3cret", INTERNET_SERVICE_FTP,
                                 INTERNET_FLAG_PASSIVE | INTERNET_FLAG_SECURE, 0);
            const DWORD error = GetLastError();
            if (connection != nullptr) InternetCloseHandle(connection);
            return connection == nullptr ? error : 0;
        });
        if (byClose) {
            const auto end = std::chrono::steady_clock::now() + kGenerousWait;
            while (peer.Received().empty() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_TRUE(session.Close());
        }
        ASSERT_EQ(connect.wait_for(kGenerousWait), std::future_status::ready);
        EXPECT_EQ(connect.get(), byClose ? ERROR_INTERNET_OPERATION_CANCELLED : ERROR_INTERNET_TIMEOUT);
        EXPECT_EQ(peer.Received(), std::vector<std::string>{"AUTH TLS"});
    }
}

}  // namespace
}  // namespace tarvel::inet::testing
