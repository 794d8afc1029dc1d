// Servers that misbehave at each step of a session, one short script each:
// the call ends with the right error (or, where a real server may answer so,
// succeeds), the last response is the server's words, and the commands the
// peer received show that nothing was sent past the failure. The plain
// faults (4xx, 5xx, a garbage line, a close, silence) at each step are rows
// of reply_fault_table_test.cpp; here are the odder replies.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/fake_ftp_peer.h"
#include "tests/transfer/scripted_ftp.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::CommandHandler;
using tarvel::test::FakeFtpPeer;
using tarvel::test::Replies;
using tarvel::test::ReplyWith;
using tarvel::test::SendFile;
using tarvel::test::ServeCommands;
using tarvel::test::Verbs;
using tarvel::test::WaitForScriptEnd;
using Session = FakeFtpPeer::Session;
using Handlers = std::map<std::string, CommandHandler>;
using Transcript = std::vector<std::string>;

// Runs each case against a FakeFtpPeer on loopback: the row supplies a peer script or per-verb
// handlers, HostileServerTest opens a fresh client session and connects to the peer, and the
// client's error code, its last response and the verbs the peer received are compared with the
// row. GreetingAndLogin checks InternetConnectA itself. The later tests go through
// OperationTest::Run, which logs in, makes one call that may leave a handle in `kept`, closes that
// handle, and then sends a NOOP to show whether the control dialogue is still in step. The
// transcript is read only after the client has closed its connection and the peer's script has
// ended. Short time-outs are set only for rows that expect ERROR_INTERNET_TIMEOUT.
constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;
// Short enough that a case waiting for one takes about a second.
constexpr DWORD kShortTimeoutMs = 1000;
// The verbs of a successful login, which Run puts in front of every operation row's transcript.
const Transcript kLogin = {"USER", "PASS"};

// Takes `head` by value and appends to that copy, so the operands stay as they are; e.g. kLogin +
// {"NOOP"} gives {"USER", "PASS", "NOOP"}.
Transcript operator+(Transcript head, const Transcript& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A loopback port where nothing listens (just given back by the system).
std::uint16_t UnusedPort() {
    // The zeroed address has port 0, so bind lets the system pick a free port; getsockname reads
    // the chosen port back into `address`.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname takes `length` in and writes the address length back into it.
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The socket is already closed here, so nothing listens on the returned port.
    return ntohs(address.sin_port);
}

// Splits the port into the high and low bytes that PASV uses, e.g. port 5000 gives 5000 / 256 = 19
// and 5000 % 256 = 136, written as ",19,136". `host` must already be four comma-separated numbers.
std::string PasvTuple(const char* host, std::uint16_t port) {
    return std::string("227 Entering Passive Mode (") + host + "," + std::to_string(port / 256) + "," +
           std::to_string(port % 256) + ").\r\n";
}

// A passive reply built around a fresh data listener's port.
CommandHandler ListenAndReply(std::function<std::string(std::uint16_t)> reply) {
    // The listener is opened only when the command arrives, so the reply is built at that point
    // from the port that ListenForData returns.
    return [reply = std::move(reply)](Session& s, const std::string&) { return s.Send(reply(s.ListenForData())); };
}

// Holds one client session per case; OpenSession replaces it at the start of every row, so options
// set for one row do not reach the next.
class HostileServerTest : public ::testing::Test {
protected:
    // Time-outs stay at their defaults unless the case waits for one.
    void OpenSession(bool shortTimeouts) {
        // The session is created anew on each call, so it starts with default time-outs before the
        // check below.
        m_session = Handle(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        ASSERT_TRUE(m_session);
        if (!shortTimeouts) return;
        DWORD timeout = kShortTimeoutMs;
        for (const DWORD option :
             {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
            // Connect, send and receive all get the same bound, so whichever of these waits a row
            // runs into ends after about kShortTimeoutMs.
            ASSERT_TRUE(InternetSetOptionA(m_session.get(), option, &timeout, sizeof timeout));
        }
    }
    // "user" and "pw" produce the USER and PASS of kLogin. A failed connect gives an empty Handle,
    // which the callers test as a bool. ActiveAccept is the only caller that passes false.
    Handle Connect(const FakeFtpPeer& peer, bool passive = true) {
        return Handle(InternetConnectA(m_session.get(), "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                       passive ? INTERNET_FLAG_PASSIVE : 0, 0));
    }
    // The control dialogue after a failure: still in step, or given up.
    static void ExpectNoopAnswered(HINTERNET connection, bool inStep) {
        if (inStep) {
            ASSERT_TRUE(FtpCommandA(connection, FALSE, 0, "NOOP", 0, nullptr)) << GetLastError();
            EXPECT_EQ(LastResponse(), "200 OK.\r\n");
        } else {
            EXPECT_FALSE(FtpCommandA(connection, FALSE, 0, "NOOP", 0, nullptr));
            // In this branch the command fails with ERROR_FTP_DROPPED, and the callers leave NOOP
            // out of the expected transcript.
            EXPECT_EQ(GetLastError(), ERROR_FTP_DROPPED);
        }
    }
    // What the peer received, once its script has ended.
    static Transcript Received(const FakeFtpPeer& peer) {
        // Waiting first means that every command the client sent before closing has been read
        // before the list is taken.
        EXPECT_TRUE(WaitForScriptEnd(peer));
        return Verbs(peer.Received());
    }

    Handle m_session;
};

// ---------------------------------------------------------------------------
// Greeting and login: InternetConnectA.

struct ConnectCase {
    // Shown by SCOPED_TRACE, so a failure names its row.
    const char* name;
    // Runs on the peer's side for the whole connection.
    FakeFtpPeer::Script script;
    DWORD error;               // 0: logged in
    std::string lastResponse;  // checked for ERROR_INTERNET_EXTENDED_ERROR
    // Rows with error 0 get "NOOP" appended to this list by the loop.
    Transcript received;       // what the peer heard, QUIT left out
};

// Sends the greeting and then serves commands. Verbs named in `handlers` get those answers; all
// others get ServeCommands' own answers, which in the successful rows let the login through.
FakeFtpPeer::Script Greeting(std::string greeting, Handlers handlers = {}) {
    return [greeting = std::move(greeting), handlers = std::move(handlers)](Session& s) {
        ServeCommands(s, handlers, greeting);
    };
}

// Sends `bytes` and then waits for the client to hang up.
FakeFtpPeer::Script SendAndHold(std::string bytes) {
    // Serves no commands, so the client cannot get past the greeting. Holding the connection open
    // until the client hangs up means the row's error comes from the client's own time-out or
    // length bound, not from a close.
    return [bytes = std::move(bytes)](Session& s) {
        s.Send(bytes);
        s.WaitForClientClose();
    };
}

// E.g. Repeated("220-and more\r\n", 5000) is 14 × 5000 = 70000 bytes, all continuation lines with
// no final line.
std::string Repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// Keeps a plain 220 greeting so that only the login replies vary between rows.
FakeFtpPeer::Script Login(Handlers handlers) { return Greeting("220 Ready.\r\n", std::move(handlers)); }

TEST_F(HostileServerTest, GreetingAndLogin) {
    using namespace std::string_literals;
    // The `s` suffix makes the literal a std::string that keeps its embedded NUL; a plain char
    // literal would be cut off there.
    const std::string oddBytes = "421 caf\xC3\x28 \0 \xFF\xFE busy\r\n"s;
    // An error of 0 means the connection must succeed and then answer a NOOP. Rows with another
    // error expect no connection handle.
    const ConnectCase cases[] = {
        {"NUL bytes for a code", Greeting("\0\0\0 hello\r\n"s), ERROR_INTERNET_CONNECTION_ABORTED, "", {}},
        {"2xx greeting other than 220",
         Greeting("200 Hello.\r\n"),
         ERROR_INTERNET_EXTENDED_ERROR,
         "200 Hello.\r\n",
         {}},
        {"421 with NUL bytes and invalid UTF-8 kept as sent",
         Greeting(oddBytes),
         ERROR_INTERNET_EXTENDED_ERROR,
         oddBytes,
         {}},
        {"220 with NUL bytes and invalid UTF-8 is a greeting", Greeting("220 caf\xC3\x28 \0 \xFF ready\r\n"s), 0, "",
         kLogin},
        {"a 120 before the 220", Greeting("120 Ready in a moment.\r\n220 Ready.\r\n"), 0, "", kLogin},
        {"greeting line never ended", SendAndHold("220 Almost ready"), ERROR_INTERNET_TIMEOUT, "", {}},
        {"multi-line greeting never ended",
         SendAndHold("220-Welcome\r\n220-still welcoming\r\n"),
         ERROR_INTERNET_TIMEOUT,
         "",
         {}},
        {"greeting line past any bound",
         SendAndHold("220 " + std::string(64 * 1024, 'x')),
         ERROR_INTERNET_CONNECTION_ABORTED,
         "",
         {}},
        {"multi-line greeting past any bound",
         SendAndHold(Repeated("220-and more\r\n", 5000)),
         ERROR_INTERNET_CONNECTION_ABORTED,
         "",
         {}},
        {"greeting ended by a bare line feed", Greeting("220 Ready.\n"), 0, "", kLogin},

        {"USER needs an account",
         Login({{"USER", ReplyWith("332 Need account for login.\r\n")}}),
         ERROR_INTERNET_EXTENDED_ERROR,
         "332 Need account for login.\r\n",
         {"USER"}},
        {"USER answered 200",
         Login({{"USER", ReplyWith("200 Whatever.\r\n")}}),
         ERROR_INTERNET_EXTENDED_ERROR,
         "200 Whatever.\r\n",
         {"USER"}},
        {"USER answered 999",
         Login({{"USER", ReplyWith("999 Odd.\r\n")}}),
         ERROR_INTERNET_CONNECTION_ABORTED,
         "",
         {"USER"}},
        {"USER accepted without a password", Login({{"USER", ReplyWith("230 Welcome.\r\n")}}), 0, "", {"USER"}},

        {"PASS needs an account", Login({{"PASS", ReplyWith("332 Need account.\r\n")}}), ERROR_INTERNET_EXTENDED_ERROR,
         "332 Need account.\r\n", kLogin},
        {"PASS answered 331", Login({{"PASS", ReplyWith("331 Password required.\r\n")}}), ERROR_INTERNET_EXTENDED_ERROR,
         "331 Password required.\r\n", kLogin},
        {"PASS answered 2300", Login({{"PASS", ReplyWith("2300 Logged in.\r\n")}}), ERROR_INTERNET_CONNECTION_ABORTED,
         "", kLogin},
        {"PASS superfluous (202)", Login({{"PASS", ReplyWith("202 Already logged in.\r\n")}}), 0, "", kLogin},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each row, so no reply or transcript carries over.
        FakeFtpPeer peer(c.script);
        OpenSession(c.error == ERROR_INTERNET_TIMEOUT);
        Handle connection = Connect(peer);
        // A copy, so "NOOP" can be appended without changing the row.
        Transcript expected = c.received;
        if (c.error == 0) {
            ASSERT_TRUE(connection) << GetLastError();
            ExpectNoopAnswered(connection.get(), true);
            expected.push_back("NOOP");
        } else {
            EXPECT_FALSE(connection);
            EXPECT_EQ(GetLastError(), c.error);
            // The response is compared only for extended errors, so rows with other errors leave
            // lastResponse empty.
            if (c.error == ERROR_INTERNET_EXTENDED_ERROR) {
                EXPECT_EQ(LastResponse(), c.lastResponse);
            }
        }
        // The connection is closed before the transcript is read: scripts such as SendAndHold end
        // only when the client hangs up.
        connection.Close();
        EXPECT_EQ(Received(peer), expected);
    }
}

// ---------------------------------------------------------------------------
// After the login: one call against a peer that answers the commands named.

struct OperationCase {
    const char* name;
    Handlers handlers;
    DWORD error;               // 0: the call succeeds
    std::string lastResponse;  // checked for ERROR_INTERNET_EXTENDED_ERROR
    Transcript received;       // after the login, QUIT and the closing NOOP left out
    // False only where the client must give up the control connection, as the ActiveAccept
    // time-out rows and the stalled download show.
    bool inStep = true;        // the control dialogue goes on after a failure
};

// Adds Run, which fixes the login, the checks and the closing NOOP, so each test supplies only the
// rows and the one call.
class OperationTest : public HostileServerTest {
protected:
    // Runs `call` (true: it succeeded) against the case's peer and checks the
    // outcome; a handle the call leaves in `kept` is closed after the checks.
    void Run(const OperationCase& c, const std::function<bool(HINTERNET, Handle& kept)>& call, bool passive = true) {
        // The lambda captures `c` by reference; that is safe because the peer does not outlive
        // this call. There is no greeting argument, so ServeCommands uses its own.
        FakeFtpPeer peer([&](Session& s) { ServeCommands(s, c.handlers); });
        OpenSession(c.error == ERROR_INTERNET_TIMEOUT);
        Handle connection = Connect(peer, passive);
        // Every operation row assumes a working login; without one the rest of the row would only
        // report knock-on failures.
        ASSERT_TRUE(connection) << GetLastError();
        Handle kept;
        // The call stores any handle it opens in `kept`, so a file or find handle stays open while
        // the error is checked. The error is read right after the call, before another call can
        // change it.
        const bool succeeded = call(connection.get(), kept);
        // A success counts as error 0, so success rows match c.error == 0.
        const DWORD error = succeeded ? 0 : GetLastError();
        EXPECT_EQ(error, c.error);
        if (error == ERROR_INTERNET_EXTENDED_ERROR) {
            EXPECT_EQ(LastResponse(), c.lastResponse);
        }
        // The operation's handle is closed before the NOOP, so the control check runs with no
        // transfer or find still open.
        kept.Close();
        Transcript expected = kLogin + c.received;
        // A failure that drops the connection sends no NOOP, so none is expected.
        if (c.error == 0 || c.inStep) expected.push_back("NOOP");
        ExpectNoopAnswered(connection.get(), c.error == 0 || c.inStep);
        connection.Close();
        EXPECT_EQ(Received(peer), expected);
    }
};

// The size probe: MLST, then SIZE, then a listing; unreadable sizes are passed over.
TEST_F(OperationTest, SizeProbe) {
    // `size` is checked only when the find succeeds; failing rows put 0 here.
    struct SizeCase {
        OperationCase base;
        std::uint64_t size;
    };
    const auto mlst = [](const std::string& facts) {
        return ReplyWith("250-Listing file.bin\r\n " + facts + " file.bin\r\n250 End.\r\n");
    };
    // Once MLST gives no usable size, the client sends TYPE before SIZE.
    const Transcript mlstThenSize = {"MLST", "TYPE", "SIZE"};
    // A size from SIZE: MDTM for the time (which the peer does not know: 502).
    const Transcript sizeThenMdtm = mlstThenSize + Transcript{"MDTM"};
    // When SIZE gives nothing usable either, the client opens an EPSV data connection and asks for
    // a LIST.
    const Transcript upToList = mlstThenSize + Transcript{"EPSV", "LIST"};
    const auto refused = ReplyWith("500 Unknown command.\r\n");
    // Each MLST size in the first rows is unusable, so SIZE supplies 42. The value
    // 18446744073709551616 is one more than UINT64_MAX, while 18446744073709551615 is exactly
    // UINT64_MAX and is accepted.
    const SizeCase cases[] = {
        {{"MLST size not a number",
          {{"MLST", mlst("type=file;size=abc;")}, {"SIZE", ReplyWith("213 42\r\n")}},
          0,
          "",
          sizeThenMdtm},
         42},
        {{"MLST size negative",
          {{"MLST", mlst("type=file;size=-5;")}, {"SIZE", ReplyWith("213 42\r\n")}},
          0,
          "",
          sizeThenMdtm},
         42},
        {{"MLST size past 64 bits",
          {{"MLST", mlst("type=file;size=18446744073709551616;")}, {"SIZE", ReplyWith("213 42\r\n")}},
          0,
          "",
          sizeThenMdtm},
         42},
        {{"MLST answered 200",
          {{"MLST", ReplyWith("200 Fine.\r\n")}, {"SIZE", ReplyWith("213 42\r\n")}},
          0,
          "",
          sizeThenMdtm},
         42},
        {{"MLST 550", {{"MLST", ReplyWith("550 No such file.\r\n")}}, ERROR_NO_MORE_FILES, "", {"MLST"}}, 0},
        {{"SIZE not a number",
          {{"MLST", refused}, {"SIZE", ReplyWith("213 lots\r\n")}},
          ERROR_NO_MORE_FILES,
          "",
          upToList},
         0},
        {{"SIZE negative", {{"MLST", refused}, {"SIZE", ReplyWith("213 -1\r\n")}}, ERROR_NO_MORE_FILES, "", upToList},
         0},
        {{"SIZE past 64 bits",
          {{"MLST", refused}, {"SIZE", ReplyWith("213 18446744073709551616\r\n")}},
          ERROR_NO_MORE_FILES,
          "",
          upToList},
         0},
        {{"SIZE the largest 64-bit number",
          {{"MLST", refused}, {"SIZE", ReplyWith("213 18446744073709551615\r\n")}},
          0,
          "",
          sizeThenMdtm},
         UINT64_MAX},
        {{"SIZE 550",
          {{"MLST", refused}, {"SIZE", ReplyWith("550 No such file.\r\n")}},
          ERROR_NO_MORE_FILES,
          "",
          mlstThenSize},
         0},
        {{"listing with a negative size",
          {{"MLST", refused},
           {"SIZE", ReplyWith("213 lots\r\n")},
           {"LIST", SendFile("-rw-r--r--   1 owner group   -5 Jan 01 12:00 file.bin\r\n")}},
          ERROR_NO_MORE_FILES,
          "",
          upToList},
         0},
        {{"listing after garbage sizes",
          {{"MLST", mlst("size=x;")},
           {"SIZE", ReplyWith("213 -1\r\n")},
           {"LIST", SendFile("-rw-r--r--   1 owner group   1234 Jan 01 12:00 file.bin\r\n")}},
          0,
          "",
          {"MLST", "TYPE", "SIZE", "EPSV", "LIST"}},
         1234},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.base.name);
        Run(c.base, [&](HINTERNET connection, Handle& kept) {
            WIN32_FIND_DATAA found{};
            // The find handle goes into `kept`, so Run closes it after the checks.
            kept = Handle(FtpFindFirstFileA(connection, "/pub/file.bin", &found, 0, 0));
            if (!kept) return false;
            // The 64-bit size is split into two 32-bit halves, e.g. UINT64_MAX gives 0xFFFFFFFF in
            // both and 1234 gives high 0 and low 1234.
            EXPECT_EQ(found.nFileSizeHigh, static_cast<DWORD>(c.size >> 32));
            EXPECT_EQ(found.nFileSizeLow, static_cast<DWORD>(c.size & 0xFFFFFFFFu));
            return true;
        });
    }
}

// The modification time, looked up twice on one connection: from MLST's
// modify fact, else from MDTM after SIZE. A server without MDTM (500, 502)
// is not asked again; any other answer that gives no time leaves it unknown
// (0) for this look-up only. A listing gives none.
TEST_F(OperationTest, ModificationTimeProbe) {
    struct TimeCase {
        OperationCase base;
        // The FILETIME halves joined as one number; 0 means no time.
        std::uint64_t ticks;  // ftLastWriteTime as one number
    };
    const std::uint64_t leapDay = 133536836960000000ull;  // 2024-02-29 12:34:56 UTC
    const auto size = ReplyWith("213 42\r\n");
    const auto refused = ReplyWith("500 Unknown command.\r\n");
    const Transcript sizeAndMdtm = {"SIZE", "MDTM"};
    // MLST was refused on the first look-up, so the second one asks only SIZE and MDTM, with no
    // MLST and no TYPE.
    const Transcript askedTwice = Transcript{"MLST", "TYPE"} + sizeAndMdtm + sizeAndMdtm;
    // MDTM was answered 500 or 502, so the second look-up sends only SIZE.
    const Transcript askedOnce = Transcript{"MLST", "TYPE"} + sizeAndMdtm + Transcript{"SIZE"};
    // The "MDTM 502" row has no MDTM handler, so the peer's default 502 answers it.
    const TimeCase cases[] = {
        {{"modify fact",
          {{"MLST", ReplyWith("250-Listing\r\n type=file;size=42;modify=20240229123456; f\r\n250 End.\r\n")}},
          0,
          "",
          {"MLST", "MLST"}},
         leapDay},
        {{"no modify fact: MDTM not asked",
          {{"MLST", ReplyWith("250-Listing\r\n type=file;size=42; f\r\n250 End.\r\n")}},
          0,
          "",
          {"MLST", "MLST"}},
         0},
        {{"MDTM answered",
          {{"MLST", refused}, {"SIZE", size}, {"MDTM", ReplyWith("213 20240229123456\r\n")}},
          0,
          "",
          askedTwice},
         leapDay},
        {{"MDTM 502", {{"MLST", refused}, {"SIZE", size}}, 0, "", askedOnce}, 0},
        {{"MDTM 500", {{"MLST", refused}, {"SIZE", size}, {"MDTM", refused}}, 0, "", askedOnce}, 0},
        {{"MDTM 550",
          {{"MLST", refused}, {"SIZE", size}, {"MDTM", ReplyWith("550 Not available.\r\n")}},
          0,
          "",
          askedTwice},
         0},
        {{"MDTM unreadable",
          {{"MLST", refused}, {"SIZE", size}, {"MDTM", ReplyWith("213 2024-02-29 12:34:56\r\n")}},
          0,
          "",
          askedTwice},
         0},
        {{"listing",
          {{"MLST", refused},
           {"SIZE", refused},
           {"LIST", SendFile("-rw-r--r--   1 owner group   42 Feb 29 12:34 file.bin\r\n")}},
          0,
          "",
          {"MLST", "TYPE", "SIZE", "EPSV", "LIST", "EPSV", "LIST"}},
         0},
    };
    // The listing row shows that a refused SIZE is not asked again on the second look-up, while
    // EPSV and LIST are repeated.
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.base.name);
        Run(c.base, [&](HINTERNET connection, Handle& kept) {
            // Two look-ups on one connection, so what the client remembers from the first shows up
            // in the transcript of the second.
            for (int lookUp = 0; lookUp < 2; ++lookUp) {
                WIN32_FIND_DATAA found{};
                kept = Handle(FtpFindFirstFileA(connection, "/pub/file.bin", &found, 0, 0));
                if (!kept) return false;
                EXPECT_EQ(found.nFileSizeLow, 42u);
                // Every row serves a size of 42, so only the time differs between rows.
                EXPECT_EQ(Ticks(found.ftLastWriteTime), c.ticks);
            }
            return true;
        });
    }
}

// A restart marker the server refuses is not kept (one refused when it is
// repeated before RETR is a row of the fault table).
TEST_F(OperationTest, RestartMarker) {
    struct RestCase {
        OperationCase base;
        std::string restReply;
    };
    // Every row's RETR serves the same eight bytes, whatever offset REST asked for.
    const auto serve = [](std::vector<std::string> restReplies) {
        return Handlers{{"REST", Replies(std::move(restReplies))}, {"RETR", SendFile("the data")}};
    };
    // A REST that was not accepted is not sent again before RETR, so the download starts from the
    // beginning.
    const Transcript fromStart = {"TYPE", "REST", "EPSV", "RETR"};
    const RestCase cases[] = {
        {{"refused 502", serve({"502 Not implemented.\r\n"}), 0, "", fromStart}, "502 Not implemented.\r\n"},
        {{"refused 504", serve({"504 Not for this type.\r\n"}), 0, "", fromStart}, "504 Not for this type.\r\n"},
        {{"answered 200", serve({"200 Sure.\r\n"}), 0, "", fromStart}, "200 Sure.\r\n"},
        {{"accepted twice", serve({"350 Restarting.\r\n"}), 0, "", {"TYPE", "REST", "EPSV", "REST", "RETR"}},
         "350 Restarting.\r\n"},
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.base.name);
        Run(c.base, [&](HINTERNET connection, Handle& kept) {
            // The raw command succeeds even when the reply is 502 or 504; the reply itself is
            // checked through LastResponse.
            EXPECT_TRUE(FtpCommandA(connection, FALSE, FTP_TRANSFER_TYPE_BINARY, "REST 100", 0, nullptr));
            EXPECT_EQ(LastResponse(), c.restReply);
            kept = Handle(FtpOpenFileA(connection, "f", GENERIC_READ, kOpenFlags, 0));
            if (!kept) return false;
            std::string content;
            EXPECT_TRUE(ReadAll(kept.get(), content)) << GetLastError();
            // The full content is expected in every row because the peer does not apply the
            // offset.
            EXPECT_EQ(content, "the data");
            return true;
        });
    }
}

// Passive replies: what cannot be read fails before RETR; the data
// connection only ever goes to the control connection's peer.
TEST_F(OperationTest, PassiveReplies) {
    const auto epsvRefused = ReplyWith("500 Unknown command.\r\n");
    // EPSV is always refused here, so the client falls back to PASV.
    const auto pasv = [&](std::string reply) {
        return Handlers{{"EPSV", epsvRefused}, {"PASV", ReplyWith(std::move(reply))}};
    };
    // There is no PASV handler in these rows, so after a rejected EPSV port the peer's own PASV
    // answer carries the download.
    const auto epsv = [](std::string port) {
        return Handlers{{"EPSV", ReplyWith("229 Entering Extended Passive Mode (|||" + port + "|)\r\n")},
                        {"RETR", SendFile("the data")}};
    };
    // A PASV reply that cannot be read ends the open with no RETR sent.
    const Transcript toPasv = {"TYPE", "EPSV", "PASV"};
    const Transcript retrieved = {"TYPE", "EPSV", "PASV", "RETR"};
    // Taken before the rows are built, so the EPSV row can name a port where nothing listens.
    const std::string unused = std::to_string(UnusedPort());
    // A port of 0 comes from 0 × 256 + 0, and 256 does not fit in a byte, so both rows are
    // rejected.
    const OperationCase cases[] = {
        {"PASV tuple too short", pasv("227 Entering Passive Mode (127,0,0,1).\r\n"), ERROR_INTERNET_EXTENDED_ERROR,
         "227 Entering Passive Mode (127,0,0,1).\r\n", toPasv},
        {"PASV number above 255", pasv("227 Entering Passive Mode (127,0,0,1,256,10).\r\n"),
         ERROR_INTERNET_EXTENDED_ERROR, "227 Entering Passive Mode (127,0,0,1,256,10).\r\n", toPasv},
        {"PASV port 0", pasv("227 Entering Passive Mode (127,0,0,1,0,0).\r\n"), ERROR_INTERNET_EXTENDED_ERROR,
         "227 Entering Passive Mode (127,0,0,1,0,0).\r\n", toPasv},
        {"PASV without numbers", pasv("227 Passive it is.\r\n"), ERROR_INTERNET_EXTENDED_ERROR,
         "227 Passive it is.\r\n", toPasv},
        {"EPSV port 0 falls back to PASV", epsv("0"), 0, "", retrieved},
        {"EPSV port above 65535 falls back to PASV", epsv("70000"), 0, "", retrieved},
        {"PASV address 0.0.0.0 means the control peer",
         {{"EPSV", epsvRefused},
          {"PASV", ListenAndReply([](std::uint16_t port) { return PasvTuple("0,0,0,0", port); })},
          {"RETR", SendFile("the data")}},
         0,
         "",
         retrieved},
        {"EPSV port where nothing listens", epsv(unused), ERROR_INTERNET_CANNOT_CONNECT, "", {"TYPE", "EPSV"}},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c, [](HINTERNET connection, Handle& kept) {
            kept = Handle(FtpOpenFileA(connection, "f", GENERIC_READ, kOpenFlags, 0));
            if (!kept) return false;
            std::string content;
            EXPECT_TRUE(ReadAll(kept.get(), content)) << GetLastError();
            EXPECT_EQ(content, "the data");
            return true;
        });
    }
}

// Active mode: the server has to connect; when it does not, the open ends.
TEST_F(OperationTest, ActiveAccept) {
    using Retr = std::function<bool(Session&, std::uint16_t clientPort)>;
    // The PORT and RETR handlers are separate copies, so they share the client's port through a
    // shared pointer.
    const auto active = [](Retr retr) {
        auto clientPort = std::make_shared<std::uint16_t>(0);
        return Handlers{{"PORT",
                         [clientPort](Session& s, const std::string& line) {
                             // `line + 5` skips "PORT "; e.g. "PORT 127,0,0,1,19,136" gives 19 ×
                             // 256 + 136 = 5000.
                             unsigned h[4], p[2];
                             if (std::sscanf(line.c_str() + 5, "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p[0],
                                             &p[1]) == 6) {
                                 *clientPort = static_cast<std::uint16_t>(p[0] * 256 + p[1]);
                             }
                             // 200 is sent whether or not parsing worked, and the port stays 0 if
                             // it did not.
                             return s.Send("200 PORT command successful.\r\n");
                         }},
                        {"RETR", [clientPort, retr](Session& s, const std::string&) { return retr(s, *clientPort); }}};
    };
    const OperationCase cases[] = {
        {"server never connects",
         active([](Session& s, std::uint16_t) { return s.Send("150 Opening.\r\n"); }),
         ERROR_INTERNET_TIMEOUT,
         "",
         {"TYPE", "PORT", "RETR"},
         false},
        {"only a stranger connects",
         active([](Session& s, std::uint16_t port) {
             if (s.ConnectData("127.0.0.1", port, "127.0.0.2")) s.SendData("from a stranger");
             return s.Send("150 Opening.\r\n");
         }),
         ERROR_INTERNET_TIMEOUT,
         "",
         {"TYPE", "PORT", "RETR"},
         false},
        {"425 instead of 150",
         active([](Session& s, std::uint16_t) { return s.Send("425 Can't open data connection.\r\n"); }),
         ERROR_INTERNET_EXTENDED_ERROR,
         "425 Can't open data connection.\r\n",
         {"TYPE", "PORT", "RETR"}},
        {"PORT refused",
         {{"PORT", ReplyWith("500 Illegal PORT command.\r\n")}},
         ERROR_INTERNET_EXTENDED_ERROR,
         "500 Illegal PORT command.\r\n",
         {"TYPE", "PORT"}},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run(
            c,
            [](HINTERNET connection, Handle& kept) {
                kept = Handle(FtpOpenFileA(connection, "f", GENERIC_READ, kOpenFlags, 0));
                // Success here means only that the open returned a handle; no data is read.
                return static_cast<bool>(kept);
            },
            false);
    }
}

// The data connection and the final reply of a download.
TEST_F(OperationTest, DownloadDataAndFinalReply) {
    struct DataCase {
        OperationCase base;
        std::string content;  // what a complete download brings
    };
    // 65543 bytes; some rows send the first 1000 or 3000 bytes before doing the odd step.
    const std::string data(64 * 1024 + 7, 'd');
    const auto retr = [](std::function<bool(Session&)> serve) {
        return Handlers{{"RETR", [serve](Session& s, const std::string&) { return serve(s); }}};
    };
    const Transcript sent = {"TYPE", "EPSV", "RETR"};
    const DataCase cases[] = {
        {{"reset mid-stream, then 426", retr([&data](Session& s) {
              s.Send("150 Opening data connection.\r\n");
              if (!s.AcceptData()) return false;
              s.SendData(data.substr(0, 3000));
              s.ResetData();
              return s.Send("426 Connection reset; transfer aborted.\r\n");
          }),
          ERROR_INTERNET_EXTENDED_ERROR, "426 Connection reset; transfer aborted.\r\n", sent},
         ""},
        {{"data stalls", retr([&data](Session& s) {
              // The data connection is neither closed nor followed by a final reply, so the read
              // times out and the control connection is given up.
              s.Send("150 Opening data connection.\r\n");
              return s.AcceptData() && s.SendData(data.substr(0, 3000));
          }),
          ERROR_INTERNET_TIMEOUT, "", sent, false},
         ""},
        {{"data closed before the 150, then 226", retr([](Session& s) {
              // Accepting and closing the data connection before the 150 leaves an empty download;
              // the final 226 or 426 alone decides the outcome.
              if (!s.AcceptData()) return false;
              s.CloseData();
              return s.Send("150 Opening data connection.\r\n226 Transfer complete.\r\n");
          }),
          0, "", sent},
         ""},
        {{"data closed before the 150, then 426", retr([](Session& s) {
              if (!s.AcceptData()) return false;
              s.CloseData();
              return s.Send("150 Opening data connection.\r\n426 Connection closed; transfer aborted.\r\n");
          }),
          ERROR_INTERNET_EXTENDED_ERROR, "426 Connection closed; transfer aborted.\r\n", sent},
         ""},
        {{"226 before the data ends", retr([&data](Session& s) {
              // A 226 arriving mid-stream does not end the download: the client reads on until the
              // data connection closes and gets all 65543 bytes.
              s.Send("150 Opening data connection.\r\n");
              if (!s.AcceptData()) return false;
              s.SendData(data.substr(0, 1000));
              s.Send("226 Transfer complete.\r\n");
              s.SendData(data.substr(1000));
              s.CloseData();
              return true;
          }),
          0, "", sent},
         data},
        {{"226 together with the 150, before any data", retr([&data](Session& s) {
              s.Send("150 Opening data connection.\r\n226 Transfer complete.\r\n");
              if (!s.AcceptData()) return false;
              s.SendData(data);
              s.CloseData();
              return true;
          }),
          0, "", sent},
         data},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.base.name);
        Run(c.base, [&](HINTERNET connection, Handle& kept) {
            kept = Handle(FtpOpenFileA(connection, "f", GENERIC_READ, kOpenFlags, 0));
            if (!kept) {
                // Every row here expects the open to succeed; the faults show up only while
                // reading.
                ADD_FAILURE() << "open failed: " << GetLastError();
                return false;
            }
            std::string content;
            // A read failure returns false, so Run compares the error left by ReadAll.
            if (!ReadAll(kept.get(), content)) return false;
            // Sizes are compared first, and the contents only as a bool, so a mismatch reports the
            // lengths instead of printing 64 KiB strings.
            EXPECT_EQ(content.size(), c.content.size());
            EXPECT_TRUE(content == c.content);
            return true;
        });
    }
}

}  // namespace
}  // namespace tarvel::inet::testing
