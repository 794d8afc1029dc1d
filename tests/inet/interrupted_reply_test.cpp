// The final reply of a transfer cut short is waited for briefly
// (ControlConnection::kInterruptedReplyWaitMs), not for the whole receive
// time-out: a server that stays silent after its data connection failed has
// the connection given up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "inet/control_connection.h"
#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/fake_ftp_peer.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FakeFtpPeer;
using Session = FakeFtpPeer::Session;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;

TEST(InterruptedReply, ASilentServerAfterAFailedDownloadIsGivenUpAfterTheBriefWait) {
    FakeFtpPeer peer([](Session& s) {
        if (!s.GreetAndLogin() || !s.ReadUntil("EPSV")) return;
        s.Send("229 Entering Extended Passive Mode (|||" + std::to_string(s.ListenForData()) + "|)\r\n");
        if (!s.ReadUntil("RETR") || !s.AcceptData()) return;
        s.Send("150 Here it comes.\r\n");
        s.SendData(std::string(1000, 'd'));
        // The data connection is reset after 1000 bytes and no final reply follows, so only the
        // brief wait can end the read.
        s.ResetData();
        s.WaitForClientClose();  // no 426, nothing at all
    });
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    Handle connection(InternetConnectA(session.get(), "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                       INTERNET_FLAG_PASSIVE, 0));
    ASSERT_TRUE(connection);
    // A 60 s receive time-out lies far past the upper bound, so a read that waited for it fails
    // the test.
    DWORD receiveTimeout = 60000;
    ASSERT_TRUE(
        InternetSetOptionA(connection.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout, sizeof receiveTimeout));
    Handle file(FtpOpenFileA(connection.get(), "f", GENERIC_READ, kOpenFlags, 0));
    ASSERT_TRUE(file) << GetLastError();

    // Timing starts after the open, so it covers the read, the reset and the wait for a final
    // reply.
    const auto start = steady_clock::now();
    std::string content;
    EXPECT_FALSE(ReadAll(file.get(), content));
    // The reset is reported even though the server never explains it.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(ControlConnection::kInterruptedReplyWaitMs - 500));
    // The window runs from 500 ms under the brief wait to 5 s over it, leaving room for
    // scheduling.
    EXPECT_LT(waited, milliseconds(ControlConnection::kInterruptedReplyWaitMs + 5000));

    file.Close();
    // The connection was given up, so a further command fails with ERROR_FTP_DROPPED.
    EXPECT_FALSE(FtpCommandA(connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "NOOP", 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FTP_DROPPED);
}

}  // namespace
}  // namespace tarvel::inet::testing
