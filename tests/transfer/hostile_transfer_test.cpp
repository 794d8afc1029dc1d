// The dialog against servers that misbehave at each step: it shows the one
// failure message that fits, ends, and leaves no partial download behind (a
// resumed one is cut back to its offset); where a real server may behave so,
// the transfer completes. The scripts are the FTP client tests' own kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_ftp_peer.h"
#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

using Session = FakeFtpPeer::Session;
using Handlers = std::map<std::string, CommandHandler>;

// Short enough that a case waiting for one takes about a second.
constexpr DWORD kShortTimeoutMs = 1000;
// The offset given to the dialog for every case that sets `before`. It is also the length of
// `earlier` in the download cases, so a failed resumed download must leave exactly these 4096
// bytes.
constexpr DWORD kResumeOffset = 4096;

// One scripted server behaviour and what the dialog must do with it. RunCase reads every field. An
// empty `message` means it expects IDOK and no box; any other `message` means IDCANCEL and exactly
// one box that starts with it.
struct DialogCase {
    const char* name;
    Handlers handlers;
    std::string message;                               // the failure box's start; empty: the transfer completes
    std::optional<std::string> after;                  // the local file afterwards; nullopt: gone
    std::vector<std::string> neverSent;                // commands the peer must not have received
    std::optional<std::string> before = std::nullopt;  // the local file before a resumed download
    std::string greeting = "220 Scripted peer ready.\r\n";
    // The caller's own connection, with short time-outs, for cases that wait for one.
    bool callerHandles = false;
    // False puts both the dialog (m_bPassiveMode) and the caller's own connection (no
    // INTERNET_FLAG_PASSIVE) into active mode.
    bool passive = true;
};

// RETR: the opening reply, `bytes` on the data connection, then `end`.
CommandHandler Retr(std::string bytes, std::function<bool(Session&)> end) {
    // The handler moves the bytes and the ending into itself. It returns false if the data
    // connection is never accepted; otherwise it returns whatever `end` returns after the bytes
    // are sent.
    return [bytes = std::move(bytes), end = std::move(end)](Session& s, const std::string&) {
        s.Send("150 Opening data connection.\r\n");
        if (!s.AcceptData()) return false;
        s.SendData(bytes);
        return end(s);
    };
}

// For STOR it sends 150, takes the upload until the client closes the data connection, then closes
// its own side and sends `final`. With goOn false the handler returns false even when that send
// succeeds.
CommandHandler StorThen(std::string final, bool goOn = true) {
    return [final = std::move(final), goOn](Session& s, const std::string&) {
        s.Send("150 Ok to send data.\r\n");
        if (!s.AcceptData()) return false;
        s.ReceiveDataUntilClose();
        s.CloseData();
        return s.Send(final) && goOn;
    };
}

// Runs each DialogCase against a FakeFtpPeer through the real dialog, then checks the result code,
// the box text, the local folder and the commands the peer received.
class HostileTransferTest : public TransferTest {
protected:
    // A download from byte 0 runs twice: to a new file, and over the user's
    // own file, which a failure must leave exactly as it was.
    void RunCases(const std::vector<DialogCase>& cases, bool download) {
        for (const DialogCase& c : cases) {
            SCOPED_TRACE(c.name);
            RunCase(c, download, std::nullopt);
            // Uploads and resumed cases run only once. A resumed case already starts from its own
            // `before` file.
            if (download && !c.before) {
                SCOPED_TRACE("over the user's file");
                // A 9000-byte pattern stands in for the user's file. On failure RunCase expects
                // these exact bytes back.
                RunCase(c, download, Pattern(9000, 35));
            }
        }
    }

private:
    void RunCase(const DialogCase& c, bool download, const std::optional<std::string>& original) {
        const std::string name = "hostile.bin";
        // The folder is rebuilt empty, so NamesIn later sees only what this run left.
        std::filesystem::remove_all(m_localDir);
        std::filesystem::create_directories(m_localDir);
        const std::string upload = Pattern(5000, 31);
        // The upload source, the `before` file and the user's file are written in that order.
        // RunCases never passes `original` for a case with `before`, so at most one of the last
        // two applies.
        if (!download) WriteLocal(Local(name), upload);
        if (c.before) WriteLocal(Local(name), *c.before);
        if (original) WriteLocal(Local(name), *original);

        FakeFtpPeer peer([&](Session& s) { ServeCommands(s, c.handlers, c.greeting); });
        TestTransferDlg dialog;
        if (download)
            AimDownload(dialog, name);
        else
            AimUpload(dialog, name);
        dialog.m_strHost = "127.0.0.1";
        dialog.m_nServerPort = peer.port();
        dialog.m_bPassiveMode = c.passive ? TRUE : FALSE;
        // The offset is set only for resumed cases. Replacing is allowed without a question
        // whenever a download target already holds a file.
        if (c.before) dialog.m_dwResumeOffset = kResumeOffset;
        if (c.before || original) dialog.m_bAskBeforeReplace = FALSE;
        HINTERNET session = nullptr;
        HINTERNET connection = nullptr;
        // The test opens its own session with 1000 ms connect, send and receive time-outs and
        // hands both handles to the dialog. A case that waits on the server then ends in about a
        // second with 12002.
        if (c.callerHandles) {
            session = InternetOpenA("transfer tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
            ASSERT_NE(session, nullptr);
            DWORD timeout = kShortTimeoutMs;
            for (const DWORD option :
                 {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
                EXPECT_TRUE(InternetSetOptionA(session, option, &timeout, sizeof timeout));
            }
            connection = InternetConnectA(session, "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                          c.passive ? INTERNET_FLAG_PASSIVE : 0, 0);
            ASSERT_NE(connection, nullptr) << GetLastError();
            dialog.m_bCallerHandles = TRUE;
            dialog.m_hSession = session;
            dialog.m_hConnection = connection;
        }

        DialogDriver driver;
        const INT_PTR result = driver.Run(dialog);
        // The handles are closed only after Run returns, connection before session.
        if (connection != nullptr) InternetCloseHandle(connection);
        if (session != nullptr) InternetCloseHandle(session);

        if (c.message.empty()) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(driver.BoxTexts().empty()) << driver.BoxTexts().front();
        } else {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(driver.BoxTexts().size(), 1u);
            // rfind(message, 0) == 0 only checks that the box begins with `message`. Anything
            // after that prefix, such as the rest of the invalid greeting, is not compared.
            EXPECT_EQ(driver.BoxTexts()[0].rfind(c.message, 0), 0u) << driver.BoxTexts()[0];
        }
        // Nothing but the one file (or nothing at all) is left in the folder.
        std::optional<std::string> expected = download ? c.after : std::optional(upload);
        if (original && !c.message.empty()) expected = original;
        EXPECT_EQ(NamesIn(m_localDir), expected ? std::vector<std::string>{name} : std::vector<std::string>{});
        if (expected) {
            EXPECT_TRUE(SameBytes(ReadLocal(Local(name)), *expected));
        }

        // The peer's script must have ended before its received commands are read.
        EXPECT_TRUE(WaitForScriptEnd(peer));
        const std::vector<std::string> received = Verbs(peer.Received());
        // Each listed verb must be absent. For example, after "REST refused" RETR must never
        // appear.
        for (const std::string& verb : c.neverSent) {
            EXPECT_EQ(std::find(received.begin(), received.end(), verb), received.end()) << verb << " was sent";
        }
    }
};

// Each refusal during login must be quoted in the box. The neverSent lists show the dialog stops
// at the refused step: after a 421 greeting, USER is never sent.
TEST_F(HostileTransferTest, ConnectFailuresShowTheServersWords) {
    using namespace std::string_literals;
    std::vector<DialogCase> cases;
    cases.push_back({"421 greeting", {}, "連線至伺服器發生錯誤：\n421 Too many connections.", std::nullopt, {"USER"}});
    cases.back().greeting = "421 Too many connections.\r\n";
    // A greeting that is not an FTP reply leaves nothing to quote, so the box shows code 12030
    // with its text.
    cases.push_back({"not FTP at all", {}, "連線至伺服器發生錯誤：12030 (連線已中斷)", std::nullopt, {"USER"}});
    cases.back().greeting = "SSH-2.0-OpenSSH_9.2\r\n";
    cases.push_back({"421 greeting with invalid UTF-8 and a NUL byte",
                     {},
                     "連線至伺服器發生錯誤：\n421 caf",
                     std::nullopt,
                     {"USER"}});
    // The ""s literal keeps the embedded NUL and the bytes after it in the std::string. A plain
    // const char* would end at the NUL.
    cases.back().greeting = "421 caf\xC3\x28 \xFF busy\0 hidden\r\n"s;
    cases.push_back({"USER refused",
                     {{"USER", ReplyWith("530 Not logged in.\r\n")}},
                     "連線至伺服器發生錯誤：\n530 Not logged in.",
                     std::nullopt,
                     {"PASS"}});
    // A 332 after PASS must end the login: neither ACCT nor RETR may follow.
    cases.push_back({"PASS needs an account",
                     {{"PASS", ReplyWith("332 Need account.\r\n")}},
                     "連線至伺服器發生錯誤：\n332 Need account.",
                     std::nullopt,
                     {"ACCT", "RETR"}});
    RunCases(cases, true);
}

TEST_F(HostileTransferTest, DownloadFailuresLeaveNoPartialFile) {
    // At 70000 bytes, the 3000- and 1000-byte pieces used below are strict prefixes.
    const std::string content = Pattern(70000, 32);
    const std::string earlier = Pattern(kResumeOffset, 33);
    // Bytes after the offset that a failed resume must cut away. Cases using this expect
    // `earlier`, the first 4096 bytes, afterwards.
    const std::string resumable = earlier + "junk after the offset";
    // An ending for Retr: close the data connection, then send `final`. With goOn false the
    // handler returns false after sending.
    const auto closeThen = [](std::string final, bool goOn = true) {
        return [final = std::move(final), goOn](Session& s) {
            s.CloseData();
            return s.Send(final) && goOn;
        };
    };
    // Used by the active-mode case, where the dialog sends PORT instead of EPSV or PASV.
    const auto activePort = ReplyWith("200 PORT command successful.\r\n");
    std::vector<DialogCase> cases = {
        {"garbage sizes: the download goes on without one",
         {{"MLST", ReplyWith("250-Listing\r\n type=file;size=-1; hostile.bin\r\n250 End.\r\n")},
          {"SIZE", ReplyWith("213 lots\r\n")},
          {"RETR", SendFile(content)}},
         "",
         content,
         {}},
        {"PASV tuple unreadable",
         {{"EPSV", ReplyWith("500 Unknown command.\r\n")},
          {"PASV", ReplyWith("227 Entering Passive Mode (127,0,0,1,256,10).\r\n")}},
         "檔案開啟錯誤：\n227 Entering Passive Mode (127,0,0,1,256,10).",
         std::nullopt,
         {"RETR"}},
        {"REST refused",
         {{"REST", ReplyWith("504 Not for this type.\r\n")}},
         "伺服器回應不支援續傳 504 Not for this type.",
         earlier,
         {"RETR"},
         resumable},
        {"REST refused when repeated before RETR",
         {{"REST", Replies({"350 Restarting.\r\n", "504 Changed my mind.\r\n"})}},
         "檔案開啟錯誤：\n504 Changed my mind.",
         earlier,
         {"RETR"},
         resumable},
        {"data reset mid-stream",
         {{"RETR", Retr(content.substr(0, 3000),
                        [](Session& s) {
                            // A reset instead of an orderly close after 3000 bytes, then 426. The
                            // download error box must quote the 426, and nothing may be kept.
                            s.ResetData();
                            return s.Send("426 Connection reset; transfer aborted.\r\n");
                        })}},
         "檔案下載錯誤：\n426 Connection reset; transfer aborted.",
         std::nullopt,
         {}},
        {"451 after the data of a resumed download",
         {{"RETR", Retr(content.substr(0, 3000), closeThen("451 Local error in processing.\r\n"))}},
         "檔案下載錯誤：\n451 Local error in processing.",
         earlier,
         {},
         resumable},
        {"no final reply, then the control connection closes",
         {{"RETR", Retr(content, closeThen("", false))}},
         "檔案下載錯誤：12030 (連線已中斷)",
         std::nullopt,
         {}},
        {"226 before the data ends",
         {{"RETR", Retr(content.substr(0, 1000),
                        [&content](Session& s) {
                            // The 226 arrives while 69000 bytes are still unsent. The expected
                            // full content means the dialog keeps reading data until the data
                            // connection closes.
                            s.Send("226 Transfer complete.\r\n");
                            s.SendData(content.substr(1000));
                            s.CloseData();
                            return true;
                        })}},
         "",
         content,
         {}},
        {"data closed before the 150, then 226",
         {{"RETR",
           [](Session& s, const std::string&) {
               // The data connection closes empty before the 150, and 150 and 226 come in a single
               // send. The run must succeed with an empty but present file.
               if (!s.AcceptData()) return false;
               s.CloseData();
               return s.Send("150 Opening data connection.\r\n226 Transfer complete.\r\n");
           }}},
         "",
         std::string(),
         {}},
    };
    // The handler returns true after 3000 bytes and neither closes the data connection nor
    // replies. Only the caller's 1000 ms receive time-out ends the wait, giving 12002.
    DialogCase stalled{"data stalls",
                       {{"RETR", Retr(content.substr(0, 3000), [](Session&) { return true; })}},
                       "檔案下載錯誤：12002 (等候伺服器回應逾時)",
                       std::nullopt,
                       {}};
    stalled.callerHandles = true;
    cases.push_back(stalled);
    // PORT is accepted and RETR gets its 150, but the peer never opens the data connection. The
    // short time-out ends the wait with the open error and 12002.
    DialogCase neverConnects{"active mode: the server never connects",
                             {{"PORT", activePort}, {"RETR", ReplyWith("150 Opening data connection.\r\n")}},
                             "檔案開啟錯誤：12002 (等候伺服器回應逾時)",
                             std::nullopt,
                             {}};
    neverConnects.callerHandles = true;
    neverConnects.passive = false;
    cases.push_back(neverConnects);
    RunCases(cases, true);
}

// A server that falls silent in the middle keeps the worker in a library
// call until the receive time-out (60 s); Cancel wakes it at once, and the
// run ends as cancelled: no failure box, nothing of the download kept.
TEST_F(HostileTransferTest, CancelWakesAWorkerWaitingOnASilentServer) {
    // One place where the peer falls silent: the verb it stops at and whether 3000 bytes of data
    // go out first.
    struct Case {
        const char* name;
        const char* verb;
        bool sendsData;
    };
    const std::string content = Pattern(70000, 34);
    for (const Case& c :
         {Case{"no answer to the size probe", "MLST", false}, Case{"data stops after 3000 bytes", "RETR", true}}) {
        SCOPED_TRACE(c.name);
        // Set by the peer's handler and read by the driver's callback, hence atomic.
        std::atomic<bool> silent{false};
        // c is copied into the handler. After going silent it only waits for the client to close,
        // then returns false.
        const CommandHandler fallSilent = [&, c](Session& s, const std::string&) {
            if (c.sendsData) {
                s.Send("150 Opening data connection.\r\n");
                if (!s.AcceptData()) return false;
                s.SendData(content.substr(0, 3000));
            }
            silent = true;
            s.WaitForClientClose();
            return false;
        };
        FakeFtpPeer peer([&](Session& s) { ServeCommands(s, {{c.verb, fallSilent}}); });
        // Removes the previous iteration's file, so the final read reflects only this run.
        std::filesystem::remove(Local("silent.bin"));
        TestTransferDlg dialog;
        AimDownload(dialog, "silent.bin");
        dialog.m_strHost = "127.0.0.1";
        dialog.m_nServerPort = peer.port();
        DialogDriver driver;
        std::chrono::steady_clock::time_point clicked;
        // Cancel is clicked only once the peer has gone silent, and the click time is recorded.
        driver.Then([&] {
            if (!silent) return false;
            clicked = std::chrono::steady_clock::now();
            EXPECT_TRUE(ClickItem(dialog, IDCANCEL));
            return true;
        });
        EXPECT_EQ(driver.Run(dialog), IDCANCEL);
        // Well within the 60 s the call would otherwise have waited.
        EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(30));
        EXPECT_TRUE(driver.BoxTexts().empty()) << driver.BoxTexts().front();
        // Nothing of the download is kept (before the copy, the file stays as the dialog prepared it).
        EXPECT_TRUE(ReadLocal(Local("silent.bin")).empty());
        EXPECT_TRUE(WaitForScriptEnd(peer));
    }
}

// A failed upload must leave its source file unchanged. RunCase expects the upload bytes whatever
// `after` holds.
TEST_F(HostileTransferTest, UploadFailuresLeaveTheLocalFileAlone) {
    std::vector<DialogCase> cases = {
        {"451 after the data",
         {{"STOR", StorThen("451 Local error in processing.\r\n")}},
         "檔案上傳錯誤 \n451 Local error in processing.",
         std::nullopt,
         {}},
        {"no final reply, then the control connection closes",
         {{"STOR", StorThen("", false)}},
         "檔案上傳錯誤 12030 (連線已中斷)",
         std::nullopt,
         {}},
    };
    // With goOn left true and no final reply, the peer does not close the control connection. Only
    // the caller's short receive time-out ends the wait with 12002.
    DialogCase silent{"no final reply, the control connection stays silent",
                      {{"STOR", StorThen("")}},
                      "檔案上傳錯誤 12002 (等候伺服器回應逾時)",
                      std::nullopt,
                      {}};
    silent.callerHandles = true;
    cases.push_back(silent);
    RunCases(cases, false);
}

}  // namespace
}  // namespace tarvel::test
