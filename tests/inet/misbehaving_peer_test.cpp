// What no real server does on demand, played by a scripted peer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/fake_ftp_peer.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FakeFtpPeer;
using Session = FakeFtpPeer::Session;

// Reloads rather than use a cache, writes nothing to the cache, and transfers in binary; shared by
// every FtpOpenFileA here.
constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;

// Builds a 229 reply in the extended passive form, which names only the port, e.g. 50000 gives
// (|||50000|).
std::string EpsvReply(std::uint16_t port) {
    return "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n";
}

// Logs in, then serves one passive transfer command: TYPE and EPSV answered,
// `then` runs once the transfer command has been read and the data connection accepted.
void ServeTransfer(Session& s, const std::function<void(Session&)>& then) {
    // Any failed step returns without running `then`.
    if (!s.GreetAndLogin()) return;
    if (!s.ReadUntil("EPSV")) return;
    const std::uint16_t port = s.ListenForData();
    s.Send(EpsvReply(port));
    // Every line before RETR or STOR, such as TYPE, gets a plain 200; rfind at position 0 is a
    // prefix test.
    for (;;) {
        const auto line = s.ReadLine();
        if (!line) return;
        if (line->rfind("RETR", 0) == 0 || line->rfind("STOR", 0) == 0) break;
        s.Send("200 OK.\r\n");
    }
    // The data connection is accepted after the transfer command but before any 1xx reply, so
    // `then` alone decides how replies and data are ordered.
    if (!s.AcceptData()) return;
    then(s);
}

// Writes 64 KiB chunks to an upload until one fails, at most 512 MiB: far
// more than socket buffers hold (a few MiB). True once a write has failed.
bool WriteUntilAWriteFails(HINTERNET file) {
    const std::string chunk(64 * 1024, 'u');
    // 8192 writes of 64 KiB make the 512 MiB bound.
    for (int i = 0; i < 8192; ++i) {
        DWORD count = 0;
        // The first FALSE returns at once, leaving its error for the caller's GetLastError.
        if (!InternetWriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &count)) return true;
    }
    // Every write succeeded: neither a stall nor a reset surfaced.
    return false;
}

class PeerTest : public ::testing::Test {
protected:
    // The session lives in the fixture and the connection in the test body, so the connection
    // handle closes first; reassigning m_session closes any earlier session.
    Handle Connect(FakeFtpPeer& peer) {
        m_session = Handle(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        return Handle(InternetConnectA(m_session.get(), "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                       INTERNET_FLAG_PASSIVE, 0));
    }
    Handle m_session;
};

TEST_F(PeerTest, ClosingTheSessionEndsAConnectWaitingForTheGreeting) {
    // Set once the peer has accepted, so the session is closed only while the connect waits for
    // the greeting.
    std::atomic<bool> accepted{false};
    FakeFtpPeer peer([&](Session& s) {
        accepted = true;
        s.WaitForClientClose();
    });
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    HINTERNET connection = nullptr;
    DWORD error = 0;
    // InternetConnectA blocks in its own thread; its result and error are read only after join.
    std::thread connector([&] {
        connection = InternetConnectA(session.get(), "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                      INTERNET_FLAG_PASSIVE, 0);
        error = GetLastError();
    });
    // Polls every 10 ms for up to 3000 rounds, about 30 s.
    for (int i = 0; i < 3000 && !accepted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(accepted);
    // Closing the session beneath a pending connect must cancel it.
    session.Close();
    connector.join();
    // The cancelled connect yields no handle and reports the cancellation.
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
}

TEST_F(PeerTest, PassiveFallsBackToPasvAndNeverFollowsAnotherHost) {
    // A refusal and a 229 without a port both leave EPSV unusable, so each must lead to PASV.
    for (const char* epsvAnswer : {"502 EPSV not implemented.\r\n", "229 Extended Passive Mode on.\r\n"}) {
        SCOPED_TRACE(epsvAnswer);
        FakeFtpPeer peer([&](Session& s) {
            if (!s.GreetAndLogin()) return;
            s.ReadUntil("EPSV");
            s.Send(epsvAnswer);
            s.ReadUntil("PASV");
            const std::uint16_t port = s.ListenForData();
            // The 227 names some other host; content arrives only if the client connects to the
            // control address instead. The port splits into two bytes, e.g. 50000 gives 195,80
            // since 195*256+80=50000.
            s.Send("227 Entering Passive Mode (10,9,8,7," + std::to_string(port / 256) + "," +
                   std::to_string(port % 256) + ").\r\n");
            if (!s.ReadUntil("RETR") || !s.AcceptData()) return;
            s.Send("150 Here it comes.\r\n");
            s.SendData("from loopback");
            s.CloseData();
            s.Send("226 Done.\r\n");
            s.WaitForClientClose();
        });
        Handle connection = Connect(peer);
        ASSERT_TRUE(connection);
        Handle file(FtpOpenFileA(connection.get(), "f", GENERIC_READ, kOpenFlags, 0));
        ASSERT_TRUE(file) << GetLastError();
        std::string content;
        // Reading succeeds only if the data came over loopback.
        EXPECT_TRUE(ReadAll(file.get(), content));
        EXPECT_EQ(content, "from loopback");
        file.Close();
        connection.Close();
    }
}

TEST_F(PeerTest, MultiLineReplyIsTheLastResponseAsSent) {
    // Only a line starting with 211 and a space ends this reply; the indented line and the 212
    // line stay inside it.
    const std::string reply =
        "211-Status of peer\r\n211-still inside\r\n 211 indented\r\n212 another code\r\n211 End of status\r\n";
    FakeFtpPeer peer([&](Session& s) {
        if (!s.GreetAndLogin() || !s.ReadUntil("STAT")) return;
        s.Send(reply);
        // Reads the NOOP line and answers it on its own.
        s.ReadLine();
        s.Send("200 OK.\r\n");
        s.WaitForClientClose();
    });
    Handle connection = Connect(peer);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(FtpCommandA(connection.get(), FALSE, 0, "STAT", 0, nullptr)) << GetLastError();
    // The whole multi-line text, line breaks included, is the last response.
    EXPECT_EQ(LastResponse(), reply);
    // The next reply is read on its own.
    ASSERT_TRUE(FtpCommandA(connection.get(), FALSE, 0, "NOOP", 0, nullptr));
    EXPECT_EQ(LastResponse(), "200 OK.\r\n");
}

TEST_F(PeerTest, OverlongReplyEndsTheConnection) {
    FakeFtpPeer peer([](Session& s) {
        if (!s.GreetAndLogin() || !s.ReadUntil("STAT")) return;
        // 64 KiB after the code with no line end, so the reply never finishes.
        s.Send("211 " + std::string(64 * 1024, 'x'));
        s.WaitForClientClose();
    });
    Handle connection = Connect(peer);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(FtpCommandA(connection.get(), FALSE, 0, "STAT", 0, nullptr));
    // An overlong reply aborts the command, and the connection is dropped for later ones.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_FALSE(FtpCommandA(connection.get(), FALSE, 0, "NOOP", 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FTP_DROPPED);
}

TEST_F(PeerTest, TruncatedDownloadsAreNeverReportedComplete) {
    // `end` finishes the server's side after the partial data, `opening` is the first reply text,
    // and `error` is what the failed read reports.
    struct Case {
        const char* name;
        std::function<void(Session&)> end;
        const char* finalCode;
        const char* opening = "150 Opening data connection.\r\n";
        // A positive final reply cannot vouch for data that never came: the reset stands.
        DWORD error = ERROR_INTERNET_EXTENDED_ERROR;
    };
    // A reset followed by 226 must fail as reset; a 451 while the data connection stays open must
    // end the read; a 451 sent in the same write as the 150 must do so too.
    const Case cases[] = {
        {"reset data connection",
         [](Session& s) {
             s.ResetData();
             s.Send("226 Transfer complete.\r\n");
         },
         "226", "150 Opening data connection.\r\n", ERROR_INTERNET_CONNECTION_RESET},
        {"451 while data stays open", [](Session& s) { s.Send("451 Local error in processing.\r\n"); }, "451"},
        {"451 arriving together with the 150", [](Session&) {}, "451",
         "150 Opening data connection.\r\n451 Local error in processing.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFtpPeer peer([&](Session& s) {
            ServeTransfer(s, [&](Session& t) {
                // The opening reply and partial data go out before `end` decides how the transfer
                // ends.
                t.Send(c.opening);
                t.SendData("partial data");
                c.end(t);
                t.WaitForClientClose();
            });
        });
        Handle connection = Connect(peer);
        ASSERT_TRUE(connection);
        // Below the peer's own 30 s bound: a reply only its end would bring shows as a time-out.
        DWORD timeout = 20000;
        ASSERT_TRUE(InternetSetOptionA(connection.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
        Handle file(FtpOpenFileA(connection.get(), "f", GENERIC_READ, kOpenFlags, 0));
        ASSERT_TRUE(file) << GetLastError();
        std::string content;
        EXPECT_FALSE(ReadAll(file.get(), content));
        // The extended error means the reason lies in the final reply, whose code is checked next.
        EXPECT_EQ(GetLastError(), c.error);
        // Only the reply code is compared; in the reset case it is the 226 that could not vouch
        // for the data.
        EXPECT_EQ(LastResponse().substr(0, 3), c.finalCode);
        file.Close();
        connection.Close();
    }
}

TEST_F(PeerTest, AnUploadRefusedAtOnceFailsAtTheFirstWrite) {
    FakeFtpPeer peer([](Session& s) {
        ServeTransfer(s, [](Session& t) {
            // The 150 and the 552 refusal arrive in one send, before any data.
            t.Send("150 Send it.\r\n552 Quota exceeded.\r\n");
            t.WaitForClientClose();
        });
    });
    Handle connection = Connect(peer);
    ASSERT_TRUE(connection);
    Handle file(FtpOpenFileA(connection.get(), "up.bin", GENERIC_WRITE, kOpenFlags, 0));
    ASSERT_TRUE(file) << GetLastError();
    DWORD count = 0;
    // The first write already fails, with the refusal as its reason.
    EXPECT_FALSE(InternetWriteFile(file.get(), "some bytes", 10, &count));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(LastResponse(), "552 Quota exceeded.\r\n");
    // Closing reports the same failure instead of a success.
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
}

// The server resets the data connection and then says 226. Whether a send
// meets the reset first or the 226 is seen first, the upload fails as reset.
TEST_F(PeerTest, AnUploadWhoseDataConnectionFailedFailsOnCloseToo) {
    // With true the test waits until the reset and 226 have been sent before writing; with false
    // it writes straight away.
    for (const bool answeredBeforeTheFirstWrite : {false, true}) {
        SCOPED_TRACE(answeredBeforeTheFirstWrite ? "reset and 226 before the first write" : "writing until it fails");
        // Set by the peer thread once the 226 is sent.
        std::atomic<bool> answered{false};
        FakeFtpPeer peer([&](Session& s) {
            ServeTransfer(s, [&](Session& t) {
                t.Send("150 Send it.\r\n");
                t.ResetData();
                t.Send("226 Transfer complete.\r\n");
                answered = true;
                t.WaitForClientClose();
            });
        });
        Handle connection = Connect(peer);
        ASSERT_TRUE(connection);
        Handle file(FtpOpenFileA(connection.get(), "up.bin", GENERIC_WRITE, kOpenFlags, 0));
        ASSERT_TRUE(file) << GetLastError();
        if (answeredBeforeTheFirstWrite) {
            while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Time for loopback to deliver both; if it takes longer, a send
            // meets the reset instead, which must end the same way.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // Writing more than socket buffers hold must meet the reset in either case.
        ASSERT_TRUE(WriteUntilAWriteFails(file.get()));
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
        // Close does not turn the 226 into success; the reset stays the upload's error.
        EXPECT_FALSE(file.Close());
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
    }
}

// The whole upload fits in the socket buffers, so every write succeeds; the
// server takes part of it, resets the data connection and then says 226.
TEST_F(PeerTest, AnUploadTheServerTookOnlyPartOfFailsWhateverTheFinalReply) {
    // 50000 bytes fit in the socket buffers, so every write returns TRUE even though the peer
    // reads only 10000.
    const std::string content = BinaryPattern(50000);
    for (const bool replyFirst : {false, true}) {
        SCOPED_TRACE(replyFirst ? "226 before the reset" : "reset, then 226");
        std::string taken;
        FakeFtpPeer peer([&](Session& s) {
            ServeTransfer(s, [&](Session& t) {
                t.Send("150 Send it.\r\n");
                // The peer takes exactly 10000 bytes before resetting.
                taken = t.ReceiveData(10000);
                // Wait for all of it to be sent, so that the reset finds unread bytes.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // With replyFirst the 226 goes out before the reset, otherwise after it.
                if (replyFirst) t.Send("226 Transfer complete.\r\n");
                t.ResetData();
                if (!replyFirst) t.Send("226 Transfer complete.\r\n");
                t.WaitForClientClose();
            });
        });
        Handle connection = Connect(peer);
        ASSERT_TRUE(connection);
        Handle file(FtpOpenFileA(connection.get(), "up.bin", GENERIC_WRITE, kOpenFlags, 0));
        ASSERT_TRUE(file) << GetLastError();
        ASSERT_TRUE(WriteAll(file.get(), content)) << GetLastError();
        // Gives the reset and the 226 time to reach the client before the close.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // The close still fails as reset, while the 226 stays as the last response.
        EXPECT_FALSE(file.Close());
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
        EXPECT_EQ(LastResponse(), "226 Transfer complete.\r\n");
        connection.Close();
        // The peer read exactly the 10000 bytes it asked for.
        EXPECT_EQ(taken.size(), 10000u);
    }
}

// The server has announced a transfer (1xx) that then fails on this side or
// never starts: its final reply must be taken in, so the next command reads its own.
TEST_F(PeerTest, RepliesStayInStepAfterAnAnnouncedTransferFails) {
    // `fails` runs the client's side and returns true when it failed as expected; a null
    // `lastResponse` skips the response check.
    struct Case {
        const char* name;
        bool passive;
        std::function<void(Session&)> serve;
        std::function<bool(HINTERNET)> fails;
        const char* lastResponse;
    };
    // A 4 MiB LIST the client abandons after MLST and SIZE are refused, and an active RETR whose
    // 150 is followed by a 425.
    const Case cases[] = {
        {"listing beyond its bound", true,
         [](Session& s) {
             // The MLST and SIZE refusals send the look-up on to LIST.
             if (!s.ReadUntil("MLST")) return;
             s.Send("500 Unknown command.\r\n");
             if (!s.ReadUntil("SIZE")) return;
             s.Send("502 Command not implemented.\r\n");
             if (!s.ReadUntil("EPSV")) return;
             s.Send(EpsvReply(s.ListenForData()));
             if (!s.ReadUntil("LIST") || !s.AcceptData()) return;
             s.Send("150 Here comes the listing.\r\n");
             s.SendData(std::string(4 << 20, 'x'));  // fails once the client hangs up
             s.CloseData();
             s.Send("426 Transfer aborted.\r\n");
         },
         [](HINTERNET connection) {
             WIN32_FIND_DATAA found{};
             // Only a null find handle is required; no error code is checked.
             return FtpFindFirstFileA(connection, "/big", &found, 0, 0) == nullptr;
         },
         nullptr},
        {"active connection the server cannot open", false,
         [](Session& s) {
             // Without the passive flag the client sends PORT, and the server follows its 150 with
             // a 425 as it cannot connect.
             if (!s.ReadUntil("PORT")) return;
             s.Send("200 PORT command successful.\r\n");
             if (!s.ReadUntil("RETR")) return;
             s.Send("150 Opening data connection.\r\n");
             s.Send("425 Can't open data connection.\r\n");
         },
         [](HINTERNET connection) {
             // The open must fail with the 425 given as the extended reason.
             return FtpOpenFileA(connection, "f", GENERIC_READ, kOpenFlags, 0) == nullptr &&
                    GetLastError() == ERROR_INTERNET_EXTENDED_ERROR;
         },
         "425 Can't open data connection.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFtpPeer peer([&](Session& s) {
            if (!s.GreetAndLogin()) return;
            c.serve(s);
            // Every case ends with the NOOP whose reply shows the connection stayed in step.
            if (!s.ReadUntil("NOOP")) return;
            s.Send("200 NOOP ok.\r\n");
            s.WaitForClientClose();
        });
        // Built here rather than by Connect because the passive flag varies per case.
        m_session = Handle(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        Handle connection(InternetConnectA(m_session.get(), "127.0.0.1", peer.port(), "user", "pw",
                                           INTERNET_SERVICE_FTP, c.passive ? INTERNET_FLAG_PASSIVE : 0, 0));
        ASSERT_TRUE(connection);
        EXPECT_TRUE(c.fails(connection.get())) << GetLastError();
        if (c.lastResponse != nullptr) {
            EXPECT_EQ(LastResponse(), c.lastResponse);
        }
        // NOOP reads its own 200 only if the failed transfer's final reply was consumed first.
        ASSERT_TRUE(FtpCommandA(connection.get(), FALSE, 0, "NOOP", 0, nullptr)) << GetLastError();
        EXPECT_EQ(LastResponse(), "200 NOOP ok.\r\n");
        connection.Close();
    }
}

// Closing a download stopped early does not wait for the server's answer to
// the dropped data connection: the next command reads it first, then its own.
// Here the answer comes only once the close has returned.
TEST_F(PeerTest, ClosingADownloadEarlyLeavesItsFinalReplyToTheNextCommand) {
    // Keeps the 426 back until the client's close has returned.
    std::atomic<bool> closed{false};
    FakeFtpPeer peer([&](Session& s) {
        ServeTransfer(s, [&](Session& t) {
            t.Send("150 Here it comes.\r\n");
            t.SendData(std::string(4 << 20, 'x'));  // fails once the client hangs up
            t.CloseData();
            // Waits up to 6000 rounds of 10 ms, about 60 s.
            for (int i = 0; i < 6000 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            t.Send("426 Connection closed; transfer aborted.\r\n");
            if (!t.ReadUntil("NOOP")) return;
            t.Send("200 NOOP ok.\r\n");
            t.WaitForClientClose();
        });
    });
    Handle connection = Connect(peer);
    ASSERT_TRUE(connection);
    // A raw handle, so the close happens at a chosen point and its result can be checked.
    const HINTERNET file = FtpOpenFileA(connection.get(), "f", GENERIC_READ, kOpenFlags, 0);
    ASSERT_NE(file, nullptr) << GetLastError();
    char buffer[1024];
    DWORD read = 0;
    // One read of at most 1024 bytes, so most of the 4 MiB stays unread.
    ASSERT_TRUE(InternetReadFile(file, buffer, sizeof buffer, &read));
    // The close returns TRUE without the 426, which the peer has not yet sent.
    EXPECT_TRUE(InternetCloseHandle(file));
    // Lets the peer send its 426 now that the close has returned.
    closed = true;
    // NOOP must first take in the pending 426, then read its own reply.
    ASSERT_TRUE(FtpCommandA(connection.get(), FALSE, 0, "NOOP", 0, nullptr)) << GetLastError();
    EXPECT_EQ(LastResponse(), "200 NOOP ok.\r\n");
}

TEST_F(PeerTest, ARefusedTypeSwitchIsTheCommandsReply) {
    FakeFtpPeer peer([](Session& s) {
        if (!s.GreetAndLogin() || !s.ReadUntil("TYPE")) return;
        // Refuses the type switch; every later line gets 200.
        s.Send("504 Type not supported.\r\n");
        while (auto line = s.ReadLine()) s.Send("200 OK.\r\n");
    });
    Handle connection = Connect(peer);
    ASSERT_TRUE(connection);
    // The command call returns TRUE and reports the 504 as its reply.
    EXPECT_TRUE(FtpCommandA(connection.get(), FALSE, FTP_TRANSFER_TYPE_ASCII, "SIZE f", 0, nullptr)) << GetLastError();
    EXPECT_EQ(LastResponse(), "504 Type not supported.\r\n");
    // The connection stays in step.
    ASSERT_TRUE(FtpCommandA(connection.get(), FALSE, 0, "NOOP", 0, nullptr));
    EXPECT_EQ(LastResponse(), "200 OK.\r\n");
}

TEST_F(PeerTest, LineBreaksInCallerTextAreRefusedAndNothingIsSent) {
    FakeFtpPeer peer([](Session& s) {
        if (!s.GreetAndLogin()) return;
        while (auto line = s.ReadLine()) s.Send("200 OK.\r\n");
    });
    Handle connection = Connect(peer);
    ASSERT_TRUE(connection);
    // A line break in a file name must fail before anything is sent.
    EXPECT_EQ(FtpOpenFileA(connection.get(), "a\r\nDELE victim", GENERIC_READ, kOpenFlags, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A bare line feed in a raw command is refused too.
    EXPECT_FALSE(FtpCommandA(connection.get(), FALSE, 0, "NOOP\nDELE victim", 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    WIN32_FIND_DATAA found{};
    // A bare carriage return in a find pattern is refused as well.
    EXPECT_EQ(FtpFindFirstFileA(connection.get(), "x\rDELE victim", &found, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The user name is checked at connect time; m_session was set by Connect.
    EXPECT_EQ(InternetConnectA(m_session.get(), "127.0.0.1", peer.port(), "user\r\nDELE victim", "pw",
                               INTERNET_SERVICE_FTP, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A command that is fine goes through, and nothing before it was sent.
    ASSERT_TRUE(FtpCommandA(connection.get(), FALSE, 0, "NOOP", 0, nullptr));
    // No received line carries the injected DELE.
    for (const std::string& line : peer.Received()) EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
}

TEST_F(PeerTest, ClosingTheFileOrItsConnectionWakesABlockedRead) {
    // Closing the connection first, or the file first, must each end the pending read.
    for (const bool closeConnection : {true, false}) {
        SCOPED_TRACE(closeConnection ? "connection closed" : "file closed");
        // The 150 arrives but no data, so a read blocks until something else ends it.
        FakeFtpPeer peer([](Session& s) {
            ServeTransfer(s, [](Session& t) {
                t.Send("150 Opening data connection.\r\n");
                t.WaitForClientClose();  // never sends data
            });
        });
        Handle connection = Connect(peer);
        ASSERT_TRUE(connection);
        const HINTERNET file = FtpOpenFileA(connection.get(), "f", GENERIC_READ, kOpenFlags, 0);
        ASSERT_NE(file, nullptr) << GetLastError();
        std::atomic<bool> entered{false};
        // Written by the reader thread and read only after join.
        BOOL result = TRUE;
        DWORD error = 0;
        std::thread reader([&] {
            char buffer[1024];
            DWORD read = 0;
            entered = true;
            result = InternetReadFile(file, buffer, sizeof buffer, &read);
            error = GetLastError();
        });
        while (!entered) std::this_thread::yield();
        // Gives the reader time to block inside the read after announcing itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (closeConnection) {
            // Closing the connection wakes the read; the file handle still closes with TRUE
            // afterwards.
            connection.Close();
            reader.join();
            EXPECT_TRUE(InternetCloseHandle(file));
        } else {
            // Closes the file from this thread while the read is pending.
            EXPECT_TRUE(InternetCloseHandle(file));
            reader.join();
        }
        // Both orders report the read as cancelled.
        EXPECT_FALSE(result);
        EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    }
}

// Small writes only gather, so here the flush is what meets the reset. It
// fails as that write would have, and the upload stays failed with it.
TEST_F(PeerTest, AFlushThatMeetsAResetFailsTheUploadAsAWriteWould) {
    FakeFtpPeer peer([](Session& s) {
        ServeTransfer(s, [](Session& t) {
            t.Send("150 Send it.\r\n");
            t.ResetData();
            t.WaitForClientClose();  // no final reply: nothing but the reset explains the failure
        });
    });
    Handle connection = Connect(peer);
    ASSERT_TRUE(connection);
    DWORD timeout = 1000;  // for the final reply that never comes
    ASSERT_TRUE(InternetSetOptionA(connection.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
    Handle file(FtpOpenFileA(connection.get(), "up.bin", GENERIC_WRITE, kOpenFlags, 0));
    ASSERT_TRUE(file) << GetLastError();
    const std::string piece(1024, 'p');
    DWORD written = 0;
    bool flushed = true;
    // A 30 s bound on the loop in case no flush ever meets the reset.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (flushed && std::chrono::steady_clock::now() < until) {
        // Each 1 KiB write must succeed.
        ASSERT_TRUE(InternetWriteFile(file.get(), piece.data(), static_cast<DWORD>(piece.size()), &written))
            << GetLastError();
        // Flushes after each write and pauses 10 ms while flushes still succeed.
        flushed = FtpFlushFile(file.get()) == TRUE;
        if (flushed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(flushed);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
    // Once failed, flush, write and close all keep returning the reset.
    EXPECT_FALSE(FtpFlushFile(file.get()));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
    EXPECT_FALSE(InternetWriteFile(file.get(), piece.data(), static_cast<DWORD>(piece.size()), &written));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
}

TEST_F(PeerTest, SendTimeOutEndsAStalledUpload) {
    FakeFtpPeer peer([](Session& s) {
        ServeTransfer(s, [](Session& t) {
            t.Send("150 Send it.\r\n");
            t.WaitForClientClose();  // never reads the data
        });
    });
    Handle connection = Connect(peer);
    ASSERT_TRUE(connection);
    // A 200 ms send time-out: once socket buffers fill, a write waits that long and fails.
    DWORD timeout = 200;
    ASSERT_TRUE(InternetSetOptionA(connection.get(), INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout));
    Handle file(FtpOpenFileA(connection.get(), "up.bin", GENERIC_WRITE, kOpenFlags, 0));
    ASSERT_TRUE(file) << GetLastError();
    EXPECT_TRUE(WriteUntilAWriteFails(file.get()));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
    // Closing a timed-out upload fails too.
    EXPECT_FALSE(file.Close());
}

}  // namespace
}  // namespace tarvel::inet::testing

namespace tarvel::inet::testing {
namespace {

TEST_F(PeerTest, ActiveModeAcceptsOnlyTheServersOwnAddress) {
    FakeFtpPeer peer([](Session& s) {
        if (!s.GreetAndLogin()) return;
        // The PORT line is kept for its address and port fields.
        const auto port = s.ReadUntil("PORT");
        if (!port) return;
        s.Send("200 PORT command successful.\r\n");
        // "PORT h1,h2,h3,h4,p1,p2"
        unsigned h[4], p[2];
        // Parses the six numbers after "PORT "; any other shape ends the script.
        if (std::sscanf(port->c_str() + 5, "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) != 6) return;
        // The client's port is p1*256+p2, e.g. 195,80 gives 50000.
        const std::uint16_t clientPort = static_cast<std::uint16_t>(p[0] * 256 + p[1]);
        if (!s.ReadUntil("RETR")) return;
        // A stranger gets there first; the client must turn it away.
        if (s.ConnectData("127.0.0.1", clientPort, "127.0.0.2")) {
            s.SendData("from a stranger");
            s.CloseData();
        }
        s.Send("150 Opening data connection.\r\n");
        // The real data connection comes from the server's own address.
        if (!s.ConnectData("127.0.0.1", clientPort)) return;
        s.SendData("from the server");
        s.CloseData();
        s.Send("226 Done.\r\n");
        s.WaitForClientClose();
    });
    m_session = Handle(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    Handle connection(
        InternetConnectA(m_session.get(), "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP, 0, 0));
    ASSERT_TRUE(connection);
    Handle file(FtpOpenFileA(connection.get(), "f", GENERIC_READ, kOpenFlags, 0));
    ASSERT_TRUE(file) << GetLastError();
    std::string content;
    EXPECT_TRUE(ReadAll(file.get(), content)) << GetLastError();
    // Only the server's bytes may appear, not the stranger's.
    EXPECT_EQ(content, "from the server");
}

TEST_F(PeerTest, SizeLookUpFallsBackToSizeAndThenToList) {
    struct Case {
        const char* name;
        bool sizeWorks;
    };
    for (const Case& c : {Case{"SIZE", true}, Case{"LIST", false}}) {
        SCOPED_TRACE(c.name);
        FakeFtpPeer peer([&](Session& s) {
            if (!s.GreetAndLogin() || !s.ReadUntil("MLST")) return;
            s.Send("500 Unknown command.\r\n");
            if (!s.ReadUntil("SIZE")) return;
            if (c.sizeWorks) {
                // 4294967301 is 2^32+5, so the size needs the high word: high 1, low 5.
                s.Send("213 4294967301\r\n");
                // Then the time, which this server does not keep.
                if (!s.ReadUntil("MDTM")) return;
                s.Send("502 Command not implemented.\r\n");
            } else {
                s.Send("502 Command not implemented.\r\n");
                if (!s.ReadUntil("EPSV")) return;
                s.Send(EpsvReply(s.ListenForData()));
                if (!s.ReadUntil("LIST") || !s.AcceptData()) return;
                s.Send("150 Here comes the listing.\r\n");
                // The listing carries the same size, so both paths must give the same split.
                s.SendData("-rw-r--r--   1 owner group   4294967301 Jan 01 12:00 file.bin\r\n");
                s.CloseData();
                s.Send("226 Transfer complete.\r\n");
            }
            s.WaitForClientClose();
        });
        Handle connection = Connect(peer);
        ASSERT_TRUE(connection);
        WIN32_FIND_DATAA found{};
        Handle find(FtpFindFirstFileA(connection.get(), "/pub/file.bin", &found, 0, 0));
        ASSERT_TRUE(find) << GetLastError();
        EXPECT_EQ(found.nFileSizeHigh, 1u);
        EXPECT_EQ(found.nFileSizeLow, 5u);
        find.Close();
        connection.Close();
    }
}

}  // namespace
}  // namespace tarvel::inet::testing

namespace tarvel::inet::testing {
namespace {

TEST(PeerTimeOut, ConnectToAListenerThatNeverAnswersEndsWithTimeOut) {
    // A listener whose accept queue is full: further handshakes go unanswered
    // (and should one still get through, there is no greeting either).
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose; getsockname then reads back the chosen port.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // A backlog of 0 keeps the accept queue as short as the system allows.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    // Four nonblocking connects fill the queue; their results go unchecked since they do not wait.
    for (int i = 0; i < 4; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(filler);
    }
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    DWORD timeout = 300;
    // 300 ms for the connect and for the greeting, so either path ends quickly.
    ASSERT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout));
    ASSERT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
    EXPECT_EQ(InternetConnectA(session.get(), "127.0.0.1", ntohs(address.sin_port), "user", "pw", INTERNET_SERVICE_FTP,
                               INTERNET_FLAG_PASSIVE, 0),
              nullptr);
    // Both an unanswered handshake and a missing greeting must end as a time-out.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
    for (const int filler : fillers) ::close(filler);
    ::close(listener);
}

}  // namespace
}  // namespace tarvel::inet::testing
