// Servers that never stop talking: an endless stream of preliminary (1xx)
// replies, or a reply line that never ends, must not keep any call from
// returning, wherever in the dialogue it comes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/fake_ftp_peer.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FakeFtpPeer;
using Session = FakeFtpPeer::Session;

constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;

// Set when a flood outlasted its own bound: the client never gave up on it.
std::atomic<bool> g_floodOutlasted{false};

// As fast as the client takes them, until it goes away; bounded all the same
// (well past any time-out here), so that a client that would never give up
// fails the test rather than hanging it.
void Flood(Session& s, std::string_view line) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (!s.Send(line)) return;
    }
    g_floodOutlasted = true;
}

void Dribble(Session& s, std::string_view text) {
    for (const char c : text) {
        if (!s.Send(std::string_view(&c, 1))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool LogIn(Session& s) {
    return s.Send("220 Ready.\r\n") && s.ReadUntil("USER") && s.Send("331 Password required.\r\n") &&
           s.ReadUntil("PASS") && s.Send("230 Logged in.\r\n");
}

// Passive set-up up to the transfer command, with the data connection accepted.
bool UpToTransfer(Session& s, std::string_view verb) {
    if (!LogIn(s) || !s.ReadUntil("EPSV")) return false;
    s.Send("229 Entering Extended Passive Mode (|||" + std::to_string(s.ListenForData()) + "|)\r\n");
    return s.ReadUntil(verb).has_value() && s.AcceptData();
}

enum class Step { Connect, Open, Read, Write, Close };

struct Case {
    const char* name;
    bool passive;
    Step failingStep;
    DWORD error;
    std::function<void(Session&)> script;
};

// Runs the client through connect, open, read or write, and close; the
// step expected to fail must fail with the expected error, every step
// before it must succeed.
void RunClient(const Case& c, FakeFtpPeer& peer) {
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    ASSERT_TRUE(session);
    DWORD timeout = 2000;
    ASSERT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
    Handle connection(InternetConnectA(session.get(), "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                       c.passive ? INTERNET_FLAG_PASSIVE : 0, 0));
    if (c.failingStep == Step::Connect) {
        EXPECT_FALSE(connection);
        EXPECT_EQ(GetLastError(), c.error);
        return;
    }
    ASSERT_TRUE(connection) << GetLastError();
    const bool upload = c.failingStep == Step::Write || c.failingStep == Step::Close;
    Handle file(FtpOpenFileA(connection.get(), "f", upload ? GENERIC_WRITE : GENERIC_READ, kOpenFlags, 0));
    if (c.failingStep == Step::Open) {
        EXPECT_FALSE(file);
        EXPECT_EQ(GetLastError(), c.error);
        return;
    }
    ASSERT_TRUE(file) << GetLastError();
    if (c.failingStep == Step::Read) {
        std::string content;
        EXPECT_FALSE(ReadAll(file.get(), content));
        EXPECT_EQ(GetLastError(), c.error);
        return;
    }
    const bool written = WriteAll(file.get(), BinaryPattern(50000));
    if (c.failingStep == Step::Write) {
        EXPECT_FALSE(written);
        EXPECT_EQ(GetLastError(), c.error);
        return;
    }
    ASSERT_TRUE(written) << GetLastError();
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(GetLastError(), c.error);
}

TEST(ReplyStream, EndlessPreliminaryRepliesAreAProtocolErrorWhereverTheyCome) {
    const Case cases[] = {
        {"greeting", true, Step::Connect, ERROR_INTERNET_CONNECTION_ABORTED,
         [](Session& s) { Flood(s, "120 Service ready in a moment.\r\n"); }},
        {"after PASS", true, Step::Connect, ERROR_INTERNET_CONNECTION_ABORTED,
         [](Session& s) {
             if (s.Send("220 Ready.\r\n") && s.ReadUntil("USER") && s.Send("331 Password required.\r\n") &&
                 s.ReadUntil("PASS")) {
                 Flood(s, "150 Checking.\r\n");
             }
         }},
        {"after RETR", true, Step::Read, ERROR_INTERNET_CONNECTION_ABORTED,
         [](Session& s) {
             if (UpToTransfer(s, "RETR")) Flood(s, "150 Opening data connection.\r\n");
         }},
        {"after STOR", true, Step::Close, ERROR_INTERNET_CONNECTION_ABORTED,
         [](Session& s) {
             if (UpToTransfer(s, "STOR")) Flood(s, "150 Opening data connection.\r\n");
         }},
        {"while an upload waits for its final reply", true, Step::Close, ERROR_INTERNET_CONNECTION_ABORTED,
         [](Session& s) {
             if (!UpToTransfer(s, "STOR") || !s.Send("150 Send it.\r\n")) return;
             s.ReceiveDataUntilClose();
             Flood(s, "150 Still storing.\r\n");
         }},
        {"active mode, waiting for the server's connection", false, Step::Open, ERROR_INTERNET_CONNECTION_ABORTED,
         [](Session& s) {
             if (!LogIn(s) || !s.ReadUntil("PORT") || !s.Send("200 PORT command successful.\r\n")) return;
             if (s.ReadUntil("RETR")) Flood(s, "150 Opening data connection.\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_floodOutlasted = false;
        {
            FakeFtpPeer peer(c.script);
            RunClient(c, peer);
        }
        EXPECT_FALSE(g_floodOutlasted);
    }
}

TEST(ReplyStream, AReplyThatArrivesByteByByteStillEndsAtTheTimeOut) {
    const Case cases[] = {
        {"greeting", true, Step::Connect, ERROR_INTERNET_TIMEOUT,
         [](Session& s) { Dribble(s, std::string("220 ") + std::string(8000, 'x')); }},
        {"preliminary replies, one by one", true, Step::Connect, ERROR_INTERNET_TIMEOUT,
         [](Session& s) {
             for (int i = 0; i < 10 && s.Send("120 Wait.\r\n"); ++i) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(500));
             }
         }},
        {"while a download waits for data", true, Step::Read, ERROR_INTERNET_TIMEOUT,
         [](Session& s) {
             if (UpToTransfer(s, "RETR") && s.Send("150 Opening data connection.\r\n")) {
                 Dribble(s, std::string(8000, ' '));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFtpPeer peer(c.script);
        RunClient(c, peer);
    }
}

}  // namespace
}  // namespace tarvel::inet::testing
