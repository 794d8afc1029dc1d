// One table for a server that answers badly at one step of a session. Each
// row names the step and what the server does there, and what the caller
// sees: which call fails, with which error and last response, the command
// lines the server heard up to then, and what the next command finds: the
// dialogue still in step, given up (ERROR_FTP_DROPPED), or closed by the server.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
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
using tarvel::test::ServeCommands;
using tarvel::test::WaitForScriptEnd;
using Session = FakeFtpPeer::Session;
using Handlers = std::map<std::string, CommandHandler>;
using Transcript = std::vector<std::string>;

// Where the server misbehaves. The caller downloads "f" (after its own
// "REST 100" for the REST steps), uploads "up.bin", or, for the look-up
// steps, looks up "/pub/file.bin" (MLST, else SIZE and MDTM, else LIST).
enum class Step {
    // The server's first line, sent before the caller has sent anything.
    Greeting,
    User,
    Pass,
    Type,
    Epsv,
    // EPSV is refused with 500, so the caller falls back to PASV, which meets the fault.
    PasvAfterEpsvRefused,
    Mlst,
    // MLST is refused with 500, and the fault comes at SIZE.
    MlstRefusedThenSize,
    MdtmAfterSize,  // the size given (213), the time asked for
    // MLST and SIZE are both refused with 500, and the fault comes at LIST itself.
    ListAfterSizeRefused,
    FinalReplyAfterList,     // the whole listing sent, data connection closed
    Rest,                    // the caller's own REST command
    RestRepeatedBeforeRetr,  // accepted once, then refused when repeated
    // The fault replaces the whole RETR handler, so neither a 150 nor any data is sent.
    Retr,
    Stor,
    FinalReplyAfterDownload,  // all data sent, data connection closed
    FinalReplyAfterUpload,    // all data taken, data connection closed
};

// What the server does there instead of its ordinary answer.
enum class Fault {
    // Misbehave turns each value into what the peer does. For the Greeting step, ScriptFor handles
    // each value itself.
    Reply450,
    Reply550,
    // The 421 is sent, then the handler returns false, just as it does for CloseWithoutReply.
    Reply421ThenClose,
    GarbageLine,
    CloseWithoutReply,
    // Nothing is sent and the handler returns true, so the caller waits until its receive
    // time-out.
    NoReply,
};

// The first API call that fails; None: every call succeeds.
enum class Call { None, Connect, RestCommand, OpenFile, ReadFile, WriteFile, CloseFile, FindFirstFile };

// The control connection after the failure, as the next command (a NOOP) finds it.
enum class Then {
    NoConnection,  // the connect failed
    InStep,        // answered
    Dropped,       // refused at once with ERROR_FTP_DROPPED: the library gave the connection up
    FoundClosed,   // fails as kAbortedOrReset: the server had closed it
};

// A call that writes into a connection the server has closed ends in one of
// two errors, whichever TCP shows first: the end of the stream or the reset
// the write drew.
constexpr DWORD kAbortedOrReset = ~DWORD{0};

// An expected error either names one code exactly or is kAbortedOrReset, which accepts either of
// the two codes that a write into a closed connection can end in.
bool ErrorMatches(DWORD expected, DWORD error) {
    if (expected == kAbortedOrReset) {
        return error == ERROR_INTERNET_CONNECTION_ABORTED || error == ERROR_INTERNET_CONNECTION_RESET;
    }
    return error == expected;
}

// Replies the peer sends in place of its ordinary one. ResponseLiteral prints them back under
// these names.
const std::string k450 = "450 Busy, try again later.\r\n";
const std::string k550 = "550 Not allowed.\r\n";
const std::string k421 = "421 Service closing.\r\n";
const std::string kGarbage = "Hello, this is not FTP\r\n";
// Eight bytes, the same length that the 213 reply and the listing line both give for the file.
const std::string kData = "the data";
// The peer's ordinary replies before the step, where one stays the last response.
const std::string kGreeting = "220 Scripted peer ready.\r\n";
// k331 stays the last response when PASS meets garbage, a close or silence, since the fault puts
// nothing in its place.
const std::string k331 = "331 Password required.\r\n";
// The reply to TYPE. It is the last response when EPSV or MLST-then-SIZE meets garbage, a close or
// silence.
const std::string k200 = "200 OK.\r\n";
// The refused EPSV. It is the last response when PASV then meets garbage, a close or silence.
const std::string k500 = "500 Unknown command.\r\n";
// The SIZE reply. It is the last response when MDTM meets garbage, a close or silence.
const std::string k213 = "213 8\r\n";
// Compared only through Matches, so a reply with any run of digits in place of the star counts as
// this one.
const std::string k229 = "229 Entering extended passive mode (|||*|).\r\n";  // * any port
// What LIST got before its data. It stays the last response when the final reply after the listing
// is garbage, a close or nothing.
const std::string k150List = "150 Here comes the listing.\r\n";
// Every file open in the table uses these flags: the file is asked for from the server each time,
// and no cache is written.
constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;
// Only the rows that wait for a reply that never comes use it.
constexpr DWORD kShortTimeoutMs = 1000;

// Holds where the fault is, what it is, and what the caller must see. Caller fills the same type
// with what it observed, so a mismatch can be printed as a row.
struct Row {
    Step step;
    Fault fault;
    Call fails;
    DWORD error;                              // GetLastError after the failing call
    std::optional<std::string> lastResponse;  // nullopt: as before the failing call
    Transcript heard;                         // command lines up to the failure, QUIT left out
    Then then;
};
// Lets rows read kUnchanged where they expect no new response, and ResponseLiteral prints a
// nullopt under the same name.
constexpr std::nullopt_t kUnchanged = std::nullopt;

// head is taken by value, so prefixes such as kLogin stay whole. For example, kUser + {"PASS pw"}
// is a new two-line transcript.
Transcript operator+(Transcript head, const Transcript& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// `expected` with '*' standing for a run of digits.
bool Matches(std::string_view expected, std::string_view text) {
    // Only the first '*' is a wildcard; any later one must match itself.
    const std::size_t star = expected.find('*');
    if (star == std::string_view::npos) return expected == text;
    if (text.substr(0, star) != expected.substr(0, star)) return false;
    // Example with k229 and a reply whose parentheses hold |||40123|: the prefixes up to the star
    // agree, the scan passes the five digits, and what follows them must equal what follows the
    // star. With no digit at that place, digits stays at star and the match fails.
    std::size_t digits = star;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    return digits > star && text.substr(digits) == expected.substr(star + 1);
}

// These names feed test names, failure messages and Literal. "?" is returned only for a value
// outside the enum.
const char* Name(Step step) {
    switch (step) {
    case Step::Greeting: return "Greeting";
    case Step::User: return "User";
    case Step::Pass: return "Pass";
    case Step::Type: return "Type";
    case Step::Epsv: return "Epsv";
    case Step::PasvAfterEpsvRefused: return "PasvAfterEpsvRefused";
    case Step::Mlst: return "Mlst";
    case Step::MlstRefusedThenSize: return "MlstRefusedThenSize";
    case Step::MdtmAfterSize: return "MdtmAfterSize";
    case Step::ListAfterSizeRefused: return "ListAfterSizeRefused";
    case Step::FinalReplyAfterList: return "FinalReplyAfterList";
    case Step::Rest: return "Rest";
    case Step::RestRepeatedBeforeRetr: return "RestRepeatedBeforeRetr";
    case Step::Retr: return "Retr";
    case Step::Stor: return "Stor";
    case Step::FinalReplyAfterDownload: return "FinalReplyAfterDownload";
    case Step::FinalReplyAfterUpload: return "FinalReplyAfterUpload";
    }
    return "?";
}

const char* Name(Fault fault) {
    switch (fault) {
    case Fault::Reply450: return "Reply450";
    case Fault::Reply550: return "Reply550";
    case Fault::Reply421ThenClose: return "Reply421ThenClose";
    case Fault::GarbageLine: return "GarbageLine";
    case Fault::CloseWithoutReply: return "CloseWithoutReply";
    case Fault::NoReply: return "NoReply";
    }
    return "?";
}

const char* Name(Call call) {
    switch (call) {
    case Call::None: return "None";
    case Call::Connect: return "Connect";
    case Call::RestCommand: return "RestCommand";
    case Call::OpenFile: return "OpenFile";
    case Call::ReadFile: return "ReadFile";
    case Call::WriteFile: return "WriteFile";
    case Call::CloseFile: return "CloseFile";
    case Call::FindFirstFile: return "FindFirstFile";
    }
    return "?";
}

const char* Name(Then then) {
    switch (then) {
    case Then::NoConnection: return "NoConnection";
    case Then::InStep: return "InStep";
    case Then::Dropped: return "Dropped";
    case Then::FoundClosed: return "FoundClosed";
    }
    return "?";
}

// Writes text as a C++ string literal. CR, LF, quote and backslash are escaped and every other
// byte is kept, so a reply ending in CR LF prints with the two escapes at its end.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Spells an error the way the table does: 0, known constants and kAbortedOrReset by name, anything
// else in decimal.
std::string ErrorName(DWORD error) {
    switch (error) {
    // 0 is what a row expects when no call fails.
    case 0: return "0";
    case kAbortedOrReset: return "kAbortedOrReset";
    case ERROR_INTERNET_TIMEOUT: return "ERROR_INTERNET_TIMEOUT";
    case ERROR_INTERNET_EXTENDED_ERROR: return "ERROR_INTERNET_EXTENDED_ERROR";
    case ERROR_INTERNET_LOGIN_FAILURE: return "ERROR_INTERNET_LOGIN_FAILURE";
    case ERROR_INTERNET_CANNOT_CONNECT: return "ERROR_INTERNET_CANNOT_CONNECT";
    case ERROR_INTERNET_CONNECTION_ABORTED: return "ERROR_INTERNET_CONNECTION_ABORTED";
    case ERROR_INTERNET_CONNECTION_RESET: return "ERROR_INTERNET_CONNECTION_RESET";
    case ERROR_FTP_TRANSFER_IN_PROGRESS: return "ERROR_FTP_TRANSFER_IN_PROGRESS";
    case ERROR_FTP_DROPPED: return "ERROR_FTP_DROPPED";
    case ERROR_NO_MORE_FILES: return "ERROR_NO_MORE_FILES";
    }
    return std::to_string(error);
}

// The first named constant that Matches the response gives its name, so any 229 with a port prints
// as k229. A response that none of them matches is printed quoted.
std::string ResponseLiteral(const std::optional<std::string>& response) {
    if (!response) return "kUnchanged";
    const std::pair<const char*, const std::string*> named[] = {
        {"k450", &k450},           {"k550", &k550}, {"k421", &k421},        {"kGarbage", &kGarbage},
        {"kGreeting", &kGreeting}, {"k331", &k331}, {"k200", &k200},        {"k500", &k500},
        {"k213", &k213},           {"k229", &k229}, {"k150List", &k150List}};
    for (const auto& [name, text] : named) {
        if (Matches(*text, *response)) return name;
    }
    return Quoted(*response);
}

// Prints, for example, {"USER user", "PASS pw"}; an empty transcript prints as {}.
std::string TranscriptLiteral(const Transcript& heard) {
    std::string literal = "{";
    for (std::size_t i = 0; i < heard.size(); ++i) literal += (i ? ", " : "") + Quoted(heard[i]);
    return literal + "}";
}

// The row as it would be written in the table.
std::string Literal(const Row& row) {
    return std::string("{Step::") + Name(row.step) + ", Fault::" + Name(row.fault) + ", Call::" + Name(row.fails) +
           ", " + ErrorName(row.error) + ", " + ResponseLiteral(row.lastResponse) + ", " +
           TranscriptLiteral(row.heard) + ", Then::" + Name(row.then) + "},";
}

// GoogleTest finds this through argument-dependent lookup and prints each parameter with it.
void PrintTo(const Row& row, std::ostream* out) { *out << Literal(row); }

// ---------------------------------------------------------------------------
// The peer: an ordinary server but for the one step.

bool Misbehave(Session& s, Fault fault) {
    switch (fault) {
    case Fault::Reply450: return s.Send(k450);
    case Fault::Reply550: return s.Send(k550);
    // The result of sending the 421 is ignored; the handler returns false either way.
    case Fault::Reply421ThenClose: s.Send(k421); return false;
    case Fault::GarbageLine: return s.Send(kGarbage);
    case Fault::CloseWithoutReply: return false;
    case Fault::NoReply: return true;
    }
    return false;
}

// Answers RETR as an ordinary server would: 150, accept the data connection, send kData and close
// it, then the final reply. faultAtTheEnd puts the fault there in place of the 226. It returns
// false when the data connection is not accepted.
CommandHandler Download(Fault fault, bool faultAtTheEnd) {
    return [fault, faultAtTheEnd](Session& s, const std::string&) {
        s.Send("150 Opening data connection.\r\n");
        if (!s.AcceptData()) return false;
        s.SendData(kData);
        s.CloseData();
        return faultAtTheEnd ? Misbehave(s, fault) : s.Send("226 Transfer complete.\r\n");
    };
}

// Answers STOR the same way, except that data is read until the client closes its end, and then
// the final reply or the fault follows.
CommandHandler Upload(Fault fault, bool faultAtTheEnd) {
    return [fault, faultAtTheEnd](Session& s, const std::string&) {
        s.Send("150 Ok to send data.\r\n");
        if (!s.AcceptData()) return false;
        s.ReceiveDataUntilClose();
        s.CloseData();
        return faultAtTheEnd ? Misbehave(s, fault) : s.Send("226 Transfer complete.\r\n");
    };
}

// Answers LIST with one listing line giving size 8, after which the fault takes the place of the
// final reply.
CommandHandler ListFile(Fault fault) {
    return [fault](Session& s, const std::string&) {
        s.Send(k150List);
        if (!s.AcceptData()) return false;
        s.SendData("-rw-r--r-- 1 ftp ftp 8 Jan 01 00:00 file.bin\r\n");
        s.CloseData();
        return Misbehave(s, fault);
    };
}

// Puts the fault in place of the command's whole answer; the command's argument is ignored.
CommandHandler MisbehaveAt(Fault fault) {
    return [fault](Session& s, const std::string&) { return Misbehave(s, fault); };
}

// Builds the whole peer for one row. For Greeting, the fault takes the place of the 220 before any
// command. Every other step serves commands with handlers for RETR and STOR plus one handler
// swapped in for the step. Commands without a handler get whatever ServeCommands gives them.
FakeFtpPeer::Script ScriptFor(Step step, Fault fault) {
    if (step == Step::Greeting) {
        return [fault](Session& s) {
            switch (fault) {
            // Returning at once ends the script with no greeting at all.
            case Fault::CloseWithoutReply: return;
            // Waits for the client to give up and close after its receive time-out.
            case Fault::NoReply: s.WaitForClientClose(); return;
            case Fault::Reply421ThenClose: s.Send(k421); return;
            // The fault line goes to ServeCommands in place of the greeting, and no handlers are
            // given.
            case Fault::Reply450: ServeCommands(s, {}, k450); return;
            case Fault::Reply550: ServeCommands(s, {}, k550); return;
            case Fault::GarbageLine: ServeCommands(s, {}, kGarbage); return;
            }
        };
    }
    // RETR and STOR are always handled, so a row whose fault comes earlier still has a transfer to
    // reach. The Retr and Stor cases below replace these handlers, and only the FinalReplyAfter
    // steps set faultAtTheEnd.
    Handlers handlers = {{"RETR", Download(fault, step == Step::FinalReplyAfterDownload)},
                         {"STOR", Upload(fault, step == Step::FinalReplyAfterUpload)}};
    switch (step) {
    case Step::User: handlers["USER"] = MisbehaveAt(fault); break;
    case Step::Pass: handlers["PASS"] = MisbehaveAt(fault); break;
    case Step::Type: handlers["TYPE"] = MisbehaveAt(fault); break;
    case Step::Epsv: handlers["EPSV"] = MisbehaveAt(fault); break;
    case Step::PasvAfterEpsvRefused:
        handlers["EPSV"] = tarvel::test::ReplyWith("500 Unknown command.\r\n");
        handlers["PASV"] = MisbehaveAt(fault);
        break;
    case Step::Mlst: handlers["MLST"] = MisbehaveAt(fault); break;
    case Step::MlstRefusedThenSize:
        handlers["MLST"] = tarvel::test::ReplyWith(k500);
        handlers["SIZE"] = MisbehaveAt(fault);
        break;
    case Step::MdtmAfterSize:
        handlers["MLST"] = tarvel::test::ReplyWith(k500);
        handlers["SIZE"] = tarvel::test::ReplyWith(k213);
        handlers["MDTM"] = MisbehaveAt(fault);
        break;
    case Step::ListAfterSizeRefused:
    case Step::FinalReplyAfterList:
        handlers["MLST"] = tarvel::test::ReplyWith(k500);
        handlers["SIZE"] = tarvel::test::ReplyWith(k500);
        // Both steps get the same MLST and SIZE refusals. Only FinalReplyAfterList lets LIST send
        // its listing before the fault.
        handlers["LIST"] = step == Step::FinalReplyAfterList ? ListFile(fault) : MisbehaveAt(fault);
        break;
    case Step::Rest: handlers["REST"] = MisbehaveAt(fault); break;
    case Step::RestRepeatedBeforeRetr: {
        // The count is shared because the handler is a std::function that is copied into the map
        // and again into the script lambda, and every copy must see the same count. The first
        // REST, the caller's own, gets 350. The next one, which the library sends before RETR,
        // gets the fault.
        auto seen = std::make_shared<int>(0);
        handlers["REST"] = [fault, seen](Session& s, const std::string&) {
            return ++*seen == 1 ? s.Send("350 Restarting at 100.\r\n") : Misbehave(s, fault);
        };
        break;
    }
    case Step::Retr: handlers["RETR"] = MisbehaveAt(fault); break;
    case Step::Stor: handlers["STOR"] = MisbehaveAt(fault); break;
    // Greeting returned above, and the FinalReplyAfter steps are handled inside the RETR, STOR or
    // LIST handlers.
    default: break;
    }
    // The map is captured by copy, so it outlives this function.
    return [handlers](Session& s) { ServeCommands(s, handlers); };
}

// ---------------------------------------------------------------------------
// The caller: connect, then download, upload or look up, stopping at the
// first call that fails.

Transcript Lines(const FakeFtpPeer& peer) {
    Transcript lines;
    for (const std::string& line : peer.Received()) {
        if (line != "QUIT") lines.push_back(line);
    }
    return lines;
}

// Drives one session against the peer and records the first call that fails, together with its
// error, its last response and what the peer had heard by then.
class Caller {
public:
    Caller(const FakeFtpPeer& peer, HINTERNET session, bool shortReceiveTimeout)
        : m_peer(peer), m_session(session), m_shortReceiveTimeout(shortReceiveTimeout) {}

    // Runs `call`; false once it (or an earlier one) has failed.
    bool Try(Call call, const std::function<bool()>& run) {
        // After the first failure no later call runs, so the peer hears nothing past the failing
        // step.
        if (m_observed.fails != Call::None) return false;
        // Taken before the call so that ResponseAsExpected can tell an unchanged last response
        // from a new one.
        const std::string before = LastResponse();
        if (run()) return true;
        m_observed.fails = call;
        m_observed.error = GetLastError();
        m_responseBefore = before;
        m_responseAfter = LastResponse();
        // Set only when the call changed it. Otherwise it stays nullopt, which Literal prints as
        // kUnchanged.
        if (m_responseAfter != before) m_observed.lastResponse = m_responseAfter;
        m_observed.heard = Lines(m_peer);
        return false;
    }

    void Run(Step step) {
        // Only the Stor and FinalReplyAfterUpload steps upload; every other transfer step
        // downloads "f".
        const bool upload = step == Step::Stor || step == Step::FinalReplyAfterUpload;
        // The user "user" and password "pw" are what the transcripts expect the peer to hear.
        Try(Call::Connect, [&] {
            m_connection = Handle(InternetConnectA(m_session, "127.0.0.1", m_peer.port(), "user", "pw",
                                                   INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0));
            return static_cast<bool>(m_connection);
        });
        // Rows whose fault is NoReply after the login get the short time-out here, on the
        // connection alone. It can be set only once the connect has succeeded.
        if (m_connection && m_shortReceiveTimeout) {
            DWORD timeout = kShortTimeoutMs;
            EXPECT_TRUE(
                InternetSetOptionA(m_connection.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
        }
        // A look-up ends with its FindFirstFile, and no file is opened.
        if (step == Step::Mlst || step == Step::MlstRefusedThenSize || step == Step::MdtmAfterSize ||
            step == Step::ListAfterSizeRefused || step == Step::FinalReplyAfterList) {
            Handle find;
            Try(Call::FindFirstFile, [&] {
                WIN32_FIND_DATAA found{};
                find = Handle(FtpFindFirstFileA(m_connection.get(), "/pub/file.bin", &found, 0, 0));
                return static_cast<bool>(find);
            });
            return;
        }
        // REST 100 goes as a plain command that expects no data connection. A 450 or 550 to it
        // still counts as a successful call, as the Rest rows with those faults show.
        if (step == Step::Rest || step == Step::RestRepeatedBeforeRetr) {
            Try(Call::RestCommand, [&] {
                return FtpCommandA(m_connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "REST 100", 0, nullptr) !=
                       FALSE;
            });
        }
        // If the open fails, the Try calls below return false without running, so an empty file
        // handle is never used.
        Handle file;
        Try(Call::OpenFile, [&] {
            file = Handle(FtpOpenFileA(m_connection.get(), upload ? "up.bin" : "f",
                                       upload ? GENERIC_WRITE : GENERIC_READ, kOpenFlags, 0));
            return static_cast<bool>(file);
        });
        if (upload) {
            Try(Call::WriteFile, [&] { return WriteAll(file.get(), kData); });
        } else {
            Try(Call::ReadFile, [&] {
                std::string content;
                if (!ReadAll(file.get(), content)) return false;
                // The download handler always sends kData, so a read that succeeds must return
                // exactly those bytes.
                EXPECT_EQ(content, kData);
                return true;
            });
        }
        // For an upload the final reply is awaited here, so the FinalReplyAfterUpload rows fail at
        // CloseFile.
        Try(Call::CloseFile, [&] { return file.Close() != FALSE; });
    }

    // The control dialogue after the failure: a NOOP answered or refused as dropped.
    Then Probe() {
        if (!m_connection) return Then::NoConnection;
        // A NOOP answered with 200 means the dialogue is still in step. A failure means either the
        // library refused it as dropped or the socket was found closed.
        if (FtpCommandA(m_connection.get(), FALSE, 0, "NOOP", 0, nullptr)) {
            EXPECT_EQ(LastResponse(), "200 OK.\r\n");
            return Then::InStep;
        }
        const DWORD error = GetLastError();
        EXPECT_TRUE(error == ERROR_FTP_DROPPED || ErrorMatches(kAbortedOrReset, error)) << error;
        // Any other error fails the EXPECT above and is still reported as FoundClosed.
        return error == ERROR_FTP_DROPPED ? Then::Dropped : Then::FoundClosed;
    }

    Row& observed() { return m_observed; }
    // The failing call's last response: as expected (nullopt: as it was before the call)?
    bool ResponseAsExpected(const std::optional<std::string>& expected) const {
        // Compares the raw last responses kept by Try, not the observed row, so a star in the
        // expected text still matches. nullopt asks that the failing call left the last response
        // unchanged.
        return expected ? Matches(*expected, m_responseAfter) : m_responseAfter == m_responseBefore;
    }
    Handle& connection() { return m_connection; }

private:
    const FakeFtpPeer& m_peer;
    HINTERNET m_session;
    bool m_shortReceiveTimeout;
    Handle m_connection;
    std::string m_responseBefore;
    std::string m_responseAfter;
    // Step and fault are placeholders that the test overwrites. Call::None and error 0 are what a
    // session without a failure reports.
    Row m_observed{Step::Greeting, Fault::Reply450, Call::None, 0, kUnchanged, {}, Then::InStep};
};

// Each kRows entry runs as one test, named by its step and fault.
class ReplyFaultTable : public ::testing::TestWithParam<Row> {};

TEST_P(ReplyFaultTable, CallerSeesTheFailureWhereItHappens) {
    const Row& row = GetParam();
    // A fresh peer for each row, scripted for its step and fault.
    FakeFtpPeer peer(ScriptFor(row.step, row.fault));
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    ASSERT_TRUE(session);
    // A short receive time-out where the row waits for a reply that never
    // comes: on the session for the login, else on the connection alone.
    const bool waits = row.fault == Fault::NoReply;
    // During the login no connection handle exists yet, since the connect itself logs in, so the
    // time-out must go on the session. Later steps set it on the connection in Caller::Run.
    const bool duringLogin = row.step == Step::Greeting || row.step == Step::User || row.step == Step::Pass;
    if (waits && duringLogin) {
        DWORD timeout = kShortTimeoutMs;
        ASSERT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
    }
    Caller caller(peer, session.get(), waits && !duringLogin);
    caller.Run(row.step);
    Row& observed = caller.observed();
    // Caller does not know the row's step and fault, so they are copied in for Literal to print
    // the observed row under them.
    observed.step = row.step;
    observed.fault = row.fault;
    // When no call failed, the transcript is taken after the whole session.
    if (observed.fails == Call::None) observed.heard = Lines(peer);
    observed.then = caller.Probe();
    // Closing the connection lets the peer's script end, which WaitForScriptEnd then waits for.
    caller.connection().Close();
    EXPECT_TRUE(WaitForScriptEnd(peer));

    // Names are compared so that a failure shows, for example, Connect or OpenFile instead of an
    // enum number.
    EXPECT_EQ(Name(observed.fails), Name(row.fails));
    EXPECT_TRUE(ErrorMatches(row.error, observed.error))
        << "expected " << ErrorName(row.error) << ", got " << ErrorName(observed.error);
    EXPECT_TRUE(caller.ResponseAsExpected(row.lastResponse))
        << "expected " << ResponseLiteral(row.lastResponse) << ", got " << ResponseLiteral(observed.lastResponse);
    EXPECT_EQ(observed.heard, row.heard);
    EXPECT_EQ(Name(observed.then), Name(row.then));
    // Nothing but the probe (and QUIT) after the failure.
    Transcript all = row.heard;
    // NOOP reaches the peer only when the probe was answered; a dropped connection refuses it
    // without sending anything.
    if (row.then == Then::InStep) all.push_back("NOOP");
    EXPECT_EQ(Lines(peer), all);
    // Prints the whole observed row as a table line, ready to compare with the expected one.
    if (HasFailure()) ADD_FAILURE() << "observed: " << Literal(observed);
}

// The lines the peer hears on the way to each step.
const Transcript kUser = {"USER user"};
// The login transcript. The others extend it with the commands the library sends before the
// faulted one.
const Transcript kLogin = kUser + Transcript{"PASS pw"};
const Transcript kType = kLogin + Transcript{"TYPE I"};
const Transcript kEpsv = kType + Transcript{"EPSV"};
const Transcript kPasv = kEpsv + Transcript{"PASV"};
const Transcript kMlst = kLogin + Transcript{"MLST /pub/file.bin"};
const Transcript kSize = kMlst + Transcript{"TYPE I", "SIZE /pub/file.bin"};
const Transcript kMdtm = kSize + Transcript{"MDTM /pub/file.bin"};
const Transcript kList = kSize + Transcript{"EPSV", "LIST /pub/file.bin"};
const Transcript kRest = kType + Transcript{"REST 100"};
// After the caller's REST 100, the library sends EPSV and then REST 100 again before RETR.
const Transcript kRestTwice = kRest + Transcript{"EPSV", "REST 100"};
// Downloads and uploads share the same path up to EPSV.
const Transcript kRetr = kEpsv + Transcript{"RETR f"};
const Transcript kStor = kEpsv + Transcript{"STOR up.bin"};

// clang-format off
const Row kRows[] = {
    // A greeting other than 220 ends the connect; a 4xx or 5xx is the last response.
    {Step::Greeting, Fault::Reply450, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k450, {}, Then::NoConnection},
    {Step::Greeting, Fault::Reply550, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k550, {}, Then::NoConnection},
    {Step::Greeting, Fault::Reply421ThenClose, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k421, {}, Then::NoConnection},
    {Step::Greeting, Fault::GarbageLine, Call::Connect, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, {}, Then::NoConnection},
    {Step::Greeting, Fault::CloseWithoutReply, Call::Connect, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, {}, Then::NoConnection},
    {Step::Greeting, Fault::NoReply, Call::Connect, ERROR_INTERNET_TIMEOUT, kUnchanged, {}, Then::NoConnection},

    // The login: a refusal is the server's words; nothing is sent past it.
    {Step::User, Fault::Reply450, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k450, kUser, Then::NoConnection},
    {Step::User, Fault::Reply550, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k550, kUser, Then::NoConnection},
    {Step::User, Fault::Reply421ThenClose, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k421, kUser, Then::NoConnection},
    {Step::User, Fault::GarbageLine, Call::Connect, ERROR_INTERNET_CONNECTION_ABORTED, kGreeting, kUser, Then::NoConnection},
    {Step::User, Fault::CloseWithoutReply, Call::Connect, ERROR_INTERNET_CONNECTION_ABORTED, kGreeting, kUser, Then::NoConnection},
    {Step::User, Fault::NoReply, Call::Connect, ERROR_INTERNET_TIMEOUT, kGreeting, kUser, Then::NoConnection},
    {Step::Pass, Fault::Reply450, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k450, kLogin, Then::NoConnection},
    {Step::Pass, Fault::Reply550, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k550, kLogin, Then::NoConnection},
    {Step::Pass, Fault::Reply421ThenClose, Call::Connect, ERROR_INTERNET_EXTENDED_ERROR, k421, kLogin, Then::NoConnection},
    {Step::Pass, Fault::GarbageLine, Call::Connect, ERROR_INTERNET_CONNECTION_ABORTED, k331, kLogin, Then::NoConnection},
    {Step::Pass, Fault::CloseWithoutReply, Call::Connect, ERROR_INTERNET_CONNECTION_ABORTED, k331, kLogin, Then::NoConnection},
    {Step::Pass, Fault::NoReply, Call::Connect, ERROR_INTERNET_TIMEOUT, k331, kLogin, Then::NoConnection},

    // Before the transfer command: a refused TYPE ends the open, in step. A 421
    // (RFC 959, 4.2: the server closes the connection) gives the connection up
    // at once, here and at every later step.
    {Step::Type, Fault::Reply450, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k450, kType, Then::InStep},
    {Step::Type, Fault::Reply550, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k550, kType, Then::InStep},
    {Step::Type, Fault::Reply421ThenClose, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kType, Then::Dropped},
    {Step::Type, Fault::GarbageLine, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, kType, Then::Dropped},
    {Step::Type, Fault::CloseWithoutReply, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, kType, Then::Dropped},
    {Step::Type, Fault::NoReply, Call::OpenFile, ERROR_INTERNET_TIMEOUT, kUnchanged, kType, Then::Dropped},
    // EPSV refused for good (5xx) falls back to PASV; refused for now (4xx) ends the open.
    {Step::Epsv, Fault::Reply450, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k450, kEpsv, Then::InStep},
    {Step::Epsv, Fault::Reply550, Call::None, 0, kUnchanged, kPasv + Transcript{"RETR f"}, Then::InStep},
    {Step::Epsv, Fault::Reply421ThenClose, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kEpsv, Then::Dropped},
    {Step::Epsv, Fault::GarbageLine, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k200, kEpsv, Then::Dropped},
    {Step::Epsv, Fault::CloseWithoutReply, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k200, kEpsv, Then::Dropped},
    {Step::Epsv, Fault::NoReply, Call::OpenFile, ERROR_INTERNET_TIMEOUT, k200, kEpsv, Then::Dropped},
    {Step::PasvAfterEpsvRefused, Fault::Reply450, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k450, kPasv, Then::InStep},
    {Step::PasvAfterEpsvRefused, Fault::Reply550, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k550, kPasv, Then::InStep},
    {Step::PasvAfterEpsvRefused, Fault::Reply421ThenClose, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kPasv, Then::Dropped},
    {Step::PasvAfterEpsvRefused, Fault::GarbageLine, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k500, kPasv, Then::Dropped},
    {Step::PasvAfterEpsvRefused, Fault::CloseWithoutReply, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k500, kPasv, Then::Dropped},
    {Step::PasvAfterEpsvRefused, Fault::NoReply, Call::OpenFile, ERROR_INTERNET_TIMEOUT, k500, kPasv, Then::Dropped},

    // The look-up: a 450 or 550 to MLST, SIZE or LIST means no such file;
    // other refusals of MLST and SIZE fall back to the next way. A 421 ends it.
    {Step::Mlst, Fault::Reply450, Call::FindFirstFile, ERROR_NO_MORE_FILES, k450, kMlst, Then::InStep},
    {Step::Mlst, Fault::Reply550, Call::FindFirstFile, ERROR_NO_MORE_FILES, k550, kMlst, Then::InStep},
    {Step::Mlst, Fault::Reply421ThenClose, Call::FindFirstFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kMlst, Then::Dropped},
    {Step::Mlst, Fault::GarbageLine, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, kMlst, Then::Dropped},
    {Step::Mlst, Fault::CloseWithoutReply, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, kMlst, Then::Dropped},
    {Step::Mlst, Fault::NoReply, Call::FindFirstFile, ERROR_INTERNET_TIMEOUT, kUnchanged, kMlst, Then::Dropped},
    {Step::MlstRefusedThenSize, Fault::Reply450, Call::FindFirstFile, ERROR_NO_MORE_FILES, k450, kSize, Then::InStep},
    {Step::MlstRefusedThenSize, Fault::Reply550, Call::FindFirstFile, ERROR_NO_MORE_FILES, k550, kSize, Then::InStep},
    {Step::MlstRefusedThenSize, Fault::Reply421ThenClose, Call::FindFirstFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kSize, Then::Dropped},
    {Step::MlstRefusedThenSize, Fault::GarbageLine, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, k200, kSize, Then::Dropped},
    {Step::MlstRefusedThenSize, Fault::CloseWithoutReply, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, k200, kSize, Then::Dropped},
    {Step::MlstRefusedThenSize, Fault::NoReply, Call::FindFirstFile, ERROR_INTERNET_TIMEOUT, k200, kSize, Then::Dropped},
    // With the size known, a time the server will not give is unknown, not a
    // failure; a 421 or a broken dialogue ends the look-up as at any step.
    {Step::MdtmAfterSize, Fault::Reply450, Call::None, 0, kUnchanged, kMdtm, Then::InStep},
    {Step::MdtmAfterSize, Fault::Reply550, Call::None, 0, kUnchanged, kMdtm, Then::InStep},
    {Step::MdtmAfterSize, Fault::Reply421ThenClose, Call::FindFirstFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kMdtm, Then::Dropped},
    {Step::MdtmAfterSize, Fault::GarbageLine, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, k213, kMdtm, Then::Dropped},
    {Step::MdtmAfterSize, Fault::CloseWithoutReply, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, k213, kMdtm, Then::Dropped},
    {Step::MdtmAfterSize, Fault::NoReply, Call::FindFirstFile, ERROR_INTERNET_TIMEOUT, k213, kMdtm, Then::Dropped},
    {Step::ListAfterSizeRefused, Fault::Reply450, Call::FindFirstFile, ERROR_NO_MORE_FILES, k450, kList, Then::InStep},
    {Step::ListAfterSizeRefused, Fault::Reply550, Call::FindFirstFile, ERROR_NO_MORE_FILES, k550, kList, Then::InStep},
    {Step::ListAfterSizeRefused, Fault::Reply421ThenClose, Call::FindFirstFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kList, Then::Dropped},
    {Step::ListAfterSizeRefused, Fault::GarbageLine, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, k229, kList, Then::Dropped},
    {Step::ListAfterSizeRefused, Fault::CloseWithoutReply, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, k229, kList, Then::Dropped},
    {Step::ListAfterSizeRefused, Fault::NoReply, Call::FindFirstFile, ERROR_INTERNET_TIMEOUT, k229, kList, Then::Dropped},
    {Step::FinalReplyAfterList, Fault::Reply450, Call::FindFirstFile, ERROR_NO_MORE_FILES, k450, kList, Then::InStep},
    {Step::FinalReplyAfterList, Fault::Reply550, Call::FindFirstFile, ERROR_NO_MORE_FILES, k550, kList, Then::InStep},
    {Step::FinalReplyAfterList, Fault::Reply421ThenClose, Call::FindFirstFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kList, Then::Dropped},
    {Step::FinalReplyAfterList, Fault::GarbageLine, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, k150List, kList, Then::Dropped},
    {Step::FinalReplyAfterList, Fault::CloseWithoutReply, Call::FindFirstFile, ERROR_INTERNET_CONNECTION_ABORTED, k150List, kList, Then::Dropped},
    {Step::FinalReplyAfterList, Fault::NoReply, Call::FindFirstFile, ERROR_INTERNET_TIMEOUT, k150List, kList, Then::Dropped},

    // The caller's REST is a command like any other: a refusal is its reply
    // (the download then starts from the beginning); after a 421 the open
    // finds the connection given up.
    {Step::Rest, Fault::Reply450, Call::None, 0, kUnchanged, kRest + Transcript{"EPSV", "RETR f"}, Then::InStep},
    {Step::Rest, Fault::Reply550, Call::None, 0, kUnchanged, kRest + Transcript{"EPSV", "RETR f"}, Then::InStep},
    {Step::Rest, Fault::Reply421ThenClose, Call::OpenFile, ERROR_FTP_DROPPED, kUnchanged, kRest, Then::Dropped},
    {Step::Rest, Fault::GarbageLine, Call::RestCommand, ERROR_INTERNET_CONNECTION_ABORTED, k200, kRest, Then::Dropped},
    {Step::Rest, Fault::CloseWithoutReply, Call::RestCommand, ERROR_INTERNET_CONNECTION_ABORTED, k200, kRest, Then::Dropped},
    {Step::Rest, Fault::NoReply, Call::RestCommand, ERROR_INTERNET_TIMEOUT, k200, kRest, Then::Dropped},
    // Repeated before RETR, a refused marker stops the open before RETR.
    {Step::RestRepeatedBeforeRetr, Fault::Reply450, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k450, kRestTwice, Then::InStep},
    {Step::RestRepeatedBeforeRetr, Fault::Reply550, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k550, kRestTwice, Then::InStep},
    {Step::RestRepeatedBeforeRetr, Fault::Reply421ThenClose, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kRestTwice, Then::Dropped},
    {Step::RestRepeatedBeforeRetr, Fault::GarbageLine, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k229, kRestTwice, Then::Dropped},
    {Step::RestRepeatedBeforeRetr, Fault::CloseWithoutReply, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k229, kRestTwice, Then::Dropped},
    {Step::RestRepeatedBeforeRetr, Fault::NoReply, Call::OpenFile, ERROR_INTERNET_TIMEOUT, k229, kRestTwice, Then::Dropped},

    // The transfer command itself.
    {Step::Retr, Fault::Reply450, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k450, kRetr, Then::InStep},
    {Step::Retr, Fault::Reply550, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k550, kRetr, Then::InStep},
    {Step::Retr, Fault::Reply421ThenClose, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kRetr, Then::Dropped},
    {Step::Retr, Fault::GarbageLine, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k229, kRetr, Then::Dropped},
    {Step::Retr, Fault::CloseWithoutReply, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k229, kRetr, Then::Dropped},
    {Step::Retr, Fault::NoReply, Call::OpenFile, ERROR_INTERNET_TIMEOUT, k229, kRetr, Then::Dropped},
    {Step::Stor, Fault::Reply450, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k450, kStor, Then::InStep},
    {Step::Stor, Fault::Reply550, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k550, kStor, Then::InStep},
    {Step::Stor, Fault::Reply421ThenClose, Call::OpenFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kStor, Then::Dropped},
    {Step::Stor, Fault::GarbageLine, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k229, kStor, Then::Dropped},
    {Step::Stor, Fault::CloseWithoutReply, Call::OpenFile, ERROR_INTERNET_CONNECTION_ABORTED, k229, kStor, Then::Dropped},
    {Step::Stor, Fault::NoReply, Call::OpenFile, ERROR_INTERNET_TIMEOUT, k229, kStor, Then::Dropped},

    // The final reply after all the data: a download fails at its last read,
    // an upload when its handle closes.
    {Step::FinalReplyAfterDownload, Fault::Reply450, Call::ReadFile, ERROR_INTERNET_EXTENDED_ERROR, k450, kRetr, Then::InStep},
    {Step::FinalReplyAfterDownload, Fault::Reply550, Call::ReadFile, ERROR_INTERNET_EXTENDED_ERROR, k550, kRetr, Then::InStep},
    {Step::FinalReplyAfterDownload, Fault::Reply421ThenClose, Call::ReadFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kRetr, Then::Dropped},
    {Step::FinalReplyAfterDownload, Fault::GarbageLine, Call::ReadFile, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, kRetr, Then::Dropped},
    {Step::FinalReplyAfterDownload, Fault::CloseWithoutReply, Call::ReadFile, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, kRetr, Then::Dropped},
    {Step::FinalReplyAfterDownload, Fault::NoReply, Call::ReadFile, ERROR_INTERNET_TIMEOUT, kUnchanged, kRetr, Then::Dropped},
    {Step::FinalReplyAfterUpload, Fault::Reply450, Call::CloseFile, ERROR_INTERNET_EXTENDED_ERROR, k450, kStor, Then::InStep},
    {Step::FinalReplyAfterUpload, Fault::Reply550, Call::CloseFile, ERROR_INTERNET_EXTENDED_ERROR, k550, kStor, Then::InStep},
    {Step::FinalReplyAfterUpload, Fault::Reply421ThenClose, Call::CloseFile, ERROR_INTERNET_EXTENDED_ERROR, k421, kStor, Then::Dropped},
    {Step::FinalReplyAfterUpload, Fault::GarbageLine, Call::CloseFile, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, kStor, Then::Dropped},
    {Step::FinalReplyAfterUpload, Fault::CloseWithoutReply, Call::CloseFile, ERROR_INTERNET_CONNECTION_ABORTED, kUnchanged, kStor, Then::Dropped},
    {Step::FinalReplyAfterUpload, Fault::NoReply, Call::CloseFile, ERROR_INTERNET_TIMEOUT, kUnchanged, kStor, Then::Dropped},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Steps, ReplyFaultTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& testCase) {
                             // Test names are Step_Fault, so no two rows may share a step and a
                             // fault, since GoogleTest rejects duplicate parameter names.
                             return std::string(Name(testCase.param.step)) + "_" + Name(testCase.param.fault);
                         });

}  // namespace
}  // namespace tarvel::inet::testing
