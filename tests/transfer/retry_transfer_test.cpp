// Downloads and uploads that lose their connection: against a peer that
// fails in one way per connection, the dialog tries again as the request
// allows, resumes where the local file ends (or starts over when the remote
// file changed), and gives up at once on failures another attempt cannot mend.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "signed_list/hex.h"
#include "signed_list/sha256_hasher.h"
#include "tests/signed_list/minisign_publisher.h"
#include "tests/signed_list/temp_folder.h"
#include "tests/support/fake_ftp_peer.h"
#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

using Session = FakeFtpPeer::Session;

// What one connection of the flaky peer does once RETR or STOR arrives.
enum class Fault {
    None,         // the whole rest of the file, then 226
    ResetData,    // `after` bytes, then a TCP reset of the data connection and 426
    DropControl,  // `after` bytes, then both connections closed without a reply
    Stall,        // `after` bytes, then silence
    Reply421,     // `after` bytes, then 421 and the control connection closed
    ResetAtOpen,  // the data connection reset before a byte, then 425
    RefuseLogin,  // 530 to PASS
    NoSuchFile,   // 550 to RETR
    Greet421,     // 421 ("too many connections") as the greeting, then closed
    Abandoned,    // `after` bytes, then 426 once the client closes the data connection, and on
    DropAtList,   // part of the signed list, then both connections closed without a reply
};

struct Connection {
    Fault fault = Fault::None;
    std::size_t after = 0;
    std::string content;                      // the remote file as this connection sees it
    std::string modified = "20261201120000";  // its MLST modify fact
};

// A peer that serves one file with MLST and REST, each connection as its
// plan says (the last plan repeats), and records the restart markers.
class FlakyPeer {
public:
    explicit FlakyPeer(std::vector<Connection> plans, int connections = 8)
        : m_plans(std::move(plans)), m_peer([this](Session& s) { Serve(s); }, connections) {}
    // Serves a signed list and its signature beside the file.
    FlakyPeer(std::vector<Connection> plans, std::string list, std::string signature)
        : m_plans(std::move(plans)),
          m_list(std::move(list)),
          m_signature(std::move(signature)),
          m_peer([this](Session& s) { Serve(s); }, 8) {}

    std::uint16_t port() const { return m_peer.port(); }
    int Connections() const { return m_peer.SessionsAccepted(); }
    // Every command line received, for a failure's trace.
    std::string Transcript() const {
        std::string lines;
        for (const std::string& line : m_peer.Received()) lines += line + "\n";
        return lines;
    }
    // Where each RETR began, by the restart marker in force (0: none).
    std::vector<std::size_t> RetrievalStarts() const {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    std::string Uploaded() const {
        std::lock_guard lock(m_mutex);
        return m_uploaded;
    }

private:
    void Serve(Session& s) {
        const Connection plan = m_plans[std::min<std::size_t>(m_served++, m_plans.size() - 1)];
        if (plan.fault == Fault::Greet421) {
            s.Send("421 Too many connections.\r\n");
            return;
        }
        auto rest = std::make_shared<std::size_t>(0);
        std::map<std::string, CommandHandler> handlers;
        if (plan.fault == Fault::RefuseLogin) handlers["PASS"] = ReplyWith("530 Login incorrect.\r\n");
        handlers["MLST"] = [plan](Session& session, const std::string&) {
            return session.Send("250-Listing\r\n type=file;size=" + std::to_string(plan.content.size()) +
                                ";modify=" + plan.modified + "; pkg.zip\r\n250 End.\r\n");
        };
        handlers["REST"] = [rest](Session& session, const std::string& line) {
            *rest = std::strtoull(line.c_str() + 5, nullptr, 10);
            return session.Send("350 Restarting.\r\n");
        };
        handlers["RETR"] = [this, plan, rest](Session& session, const std::string& line) {
            if (line.ends_with("SHA256SUMS")) return SendList(session, plan, m_list);
            if (line.ends_with("SHA256SUMS.minisig")) return SendList(session, plan, m_signature);
            {
                std::lock_guard lock(m_mutex);
                m_starts.push_back(*rest);
            }
            return Retr(session, plan, *rest);
        };
        handlers["STOR"] = [this, plan](Session& session, const std::string&) { return Stor(session, plan); };
        ServeCommands(s, handlers);
    }

    static bool Retr(Session& s, const Connection& plan, std::size_t rest) {
        if (plan.fault == Fault::NoSuchFile) return s.Send("550 No such file.\r\n");
        if (!s.Send("150 Opening data connection.\r\n") || !s.AcceptData()) return false;
        const std::string rested = plan.content.substr(std::min(rest, plan.content.size()));
        switch (plan.fault) {
        case Fault::ResetAtOpen: s.ResetData(); return s.Send("425 Cannot open data connection.\r\n");
        case Fault::None:
            s.SendData(rested);
            s.CloseData();
            return s.Send("226 Transfer complete.\r\n");
        default: break;
        }
        s.SendData(rested.substr(0, plan.after));
        switch (plan.fault) {
        case Fault::ResetData: s.ResetData(); return s.Send("426 Connection reset; transfer aborted.\r\n");
        case Fault::Reply421: s.CloseData(); return s.Send("421 Timeout, closing control connection.\r\n") && false;
        case Fault::Stall: s.WaitForClientClose(); return false;
        case Fault::Abandoned: s.ReceiveDataUntilClose(); return s.Send("426 Transfer aborted.\r\n");
        default: s.CloseData(); return false;  // DropControl
        }
    }

    static bool SendList(Session& s, const Connection& plan, const std::string& content) {
        if (content.empty()) return s.Send("550 No such file.\r\n");
        if (!s.Send("150 Opening data connection.\r\n") || !s.AcceptData()) return false;
        if (plan.fault == Fault::DropAtList) {
            s.SendData(content.substr(0, content.size() / 2));
            s.CloseData();
            return false;
        }
        s.SendData(content);
        s.CloseData();
        return s.Send("226 Transfer complete.\r\n");
    }

    bool Stor(Session& s, const Connection& plan) {
        if (!s.Send("150 Ok to send data.\r\n") || !s.AcceptData()) return false;
        std::string received = plan.fault == Fault::ResetData ? s.ReceiveData(plan.after) : s.ReceiveDataUntilClose();
        if (plan.fault == Fault::ResetData) {
            s.ResetData();
            return s.Send("426 Connection reset; transfer aborted.\r\n");
        }
        s.CloseData();
        {
            std::lock_guard lock(m_mutex);
            m_uploaded = std::move(received);
        }
        return s.Send("226 Transfer complete.\r\n");
    }

    std::vector<Connection> m_plans;
    std::string m_list;
    std::string m_signature;
    std::atomic<std::size_t> m_served{0};
    mutable std::mutex m_mutex;
    std::string m_uploaded;
    std::vector<std::size_t> m_starts;
    FakeFtpPeer m_peer;  // last: its thread uses the members above
};

class RetryTest : public TransferTest {
protected:
    // A download of the peer's pkg.zip with `retries`, waits of 50 ms and a
    // stall limit generous enough that only a stall meets it.
    void Aim(TestTransferDlg& dialog, const FlakyPeer& peer, DWORD retries) {
        AimDownload(dialog, "pkg.zip");
        dialog.m_strHost = "127.0.0.1";
        dialog.m_nServerPort = peer.port();
        dialog.m_dwRetries = retries;
        dialog.m_dwStallMs = 15000;
        dialog.m_retryPolicy.waitsMs = {50, 100};
    }
};

// Where a later attempt begins: where the local file ended, which is past 0
// when the client had read what the peer sent before the failure (a stall
// leaves it time to), and may be 0 when a reset or close overtook the data.
constexpr long kResumed = -1;
constexpr long kResumedOrNone = -2;
const std::string kFile = Pattern(60000, 41);
const std::string kBigger = Pattern(90000, 42);
const std::string kSameSize = Pattern(60000, 43);

struct RetryCase {
    const char* name;
    std::vector<Connection> plans;
    DWORD retries;
    int connections;           // attempts made
    std::vector<long> starts;  // where each RETR began, or kResumed, kResumedOrNone
    std::string result;        // the file afterwards; empty: the download failed
    std::string message;       // the failure box's start
    bool secure = false;       // FTP over TLS, which the peer does not speak
};

TEST_F(RetryTest, DroppedConnectionsResumeAndFailuresThatLastEndAtOnce) {
    const std::vector<RetryCase> cases = {
        {"data reset mid-file",
         {{Fault::ResetData, 20000, kFile}, {Fault::None, 0, kFile}},
         3,
         2,
         {0, kResumedOrNone},
         kFile,
         ""},
        {"control dropped mid-file",
         {{Fault::DropControl, 20000, kFile}, {Fault::None, 0, kFile}},
         3,
         2,
         {0, kResumedOrNone},
         kFile,
         ""},
        {"stall", {{Fault::Stall, 20000, kFile}, {Fault::None, 0, kFile}}, 3, 2, {0, kResumed}, kFile, ""},
        {"421 mid-file",
         {{Fault::Reply421, 20000, kFile}, {Fault::None, 0, kFile}},
         3,
         2,
         {0, kResumedOrNone},
         kFile,
         ""},
        {"twice in a row, still within the retries",
         {{Fault::ResetData, 10000, kFile}, {Fault::ResetAtOpen, 0, kFile}, {Fault::None, 0, kFile}},
         2,
         3,
         {0, kResumedOrNone, kResumedOrNone},
         kFile,
         ""},
        {"file grew between attempts: fetched whole",
         {{Fault::ResetData, 20000, kFile}, {Fault::None, 0, kBigger, "20261202120000"}},
         3,
         2,
         {0, 0},
         kBigger,
         ""},
        {"same size, new time: fetched whole",
         {{Fault::ResetData, 20000, kFile}, {Fault::None, 0, kSameSize, "20261202120000"}},
         3,
         2,
         {0, 0},
         kSameSize,
         ""},
        {"data reset at open every time: the retries run out",
         {{Fault::ResetAtOpen, 0, kFile}},
         2,
         3,
         {0, 0, 0},
         "",
         "檔案下載錯誤：\n425 Cannot open data connection."},
        {"no retries: one attempt, as without them",
         {{Fault::ResetData, 20000, kFile}, {Fault::None, 0, kFile}},
         0,
         1,
         {0},
         "",
         "檔案下載錯誤："},
        {"530: one attempt",
         {{Fault::RefuseLogin, 0, kFile}},
         3,
         1,
         {},
         "",
         "連線至伺服器發生錯誤：\n530 Login incorrect."},
        {"550: one attempt", {{Fault::NoSuchFile, 0, kFile}}, 3, 1, {0}, "", "檔案開啟錯誤：\n550 No such file."},
        {"421 at the greeting", {{Fault::Greet421, 0, kFile}, {Fault::None, 0, kFile}}, 3, 2, {0}, kFile, ""},
        {"421 at every greeting: the retries run out",
         {{Fault::Greet421, 0, kFile}},
         2,
         3,
         {},
         "",
         "連線至伺服器發生錯誤：\n421 Too many connections."},
        {"TLS refused: one attempt",
         {{Fault::None, 0, kFile}},
         3,
         1,
         {},
         "",
         "連線至伺服器發生錯誤：12157 (無法建立加密連線",
         true},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_localDir);
        std::filesystem::create_directories(m_localDir);
        const std::string original = Pattern(7000, 44);
        WriteLocal(Local("pkg.zip"), original);
        FlakyPeer peer(c.plans);
        TestTransferDlg dialog;
        Aim(dialog, peer, c.retries);
        dialog.m_bAskBeforeReplace = FALSE;
        dialog.m_bSecure = c.secure ? TRUE : FALSE;
        if (c.plans.front().fault == Fault::Stall) dialog.m_dwStallMs = 1000;
        DialogDriver driver;
        const INT_PTR result = driver.Run(dialog);
        EXPECT_EQ(peer.Connections(), c.connections);
        const std::vector<std::size_t> starts = peer.RetrievalStarts();
        SCOPED_TRACE(peer.Transcript());
        ASSERT_EQ(starts.size(), c.starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (c.starts[i] >= 0) {
                EXPECT_EQ(starts[i], static_cast<std::size_t>(c.starts[i])) << "attempt " << i + 1;
                continue;
            }
            if (c.starts[i] == kResumed) {
                EXPECT_GT(starts[i], 0u) << "attempt " << i + 1;
            }
            EXPECT_LT(starts[i], kFile.size()) << "attempt " << i + 1;
        }
        if (c.result.empty()) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(driver.BoxTexts().size(), 1u);
            EXPECT_EQ(driver.BoxTexts()[0].rfind(c.message, 0), 0u) << driver.BoxTexts()[0];
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), original));
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(driver.BoxTexts().empty()) << driver.BoxTexts().front();
            EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), c.result));
        }
        // A download that failed after bytes came keeps them for the next
        // run, with its record; nothing else is left.
        std::vector<std::string> names = NamesIn(m_localDir);
        const auto kept = std::erase_if(names, [](const std::string& name) {
            return name == "pkg.zip.partial-download-state" || name.ends_with(".partial-download");
        });
        EXPECT_TRUE(kept == 0 || (kept == 2 && c.result.empty())) << kept;
        EXPECT_EQ(names, std::vector<std::string>{"pkg.zip"});
    }
}

// The signed list is fetched in an attempt like the file: a connection that
// drops while the list comes is tried again, and the package that follows
// is checked against the list the next attempt fetched whole.
TEST_F(RetryTest, ListFetchThatDropsIsTriedAgain) {
    signed_list::test::MinisignPublisher publisher;
    publisher.MakeKey("publisher");
    signed_list::Sha256Hasher hasher;
    hasher.Update(signed_list::AsBytes(kFile));
    const std::string list = signed_list::HexText(*hasher.Final(), signed_list::HexCase::lower) + "  pkg.zip\n";
    const std::string signature = publisher.Sign("publisher", list, "seq=1 expires=2099-01-01T00:00:00Z");
    const signed_list::test::TempFolder state;
    FlakyPeer peer({{Fault::DropAtList, 0, kFile}, {Fault::None, 0, kFile}}, list, signature);
    TestTransferDlg dialog;
    Aim(dialog, peer, 2);
    dialog.m_bAskBeforeReplace = FALSE;
    dialog.m_strTrustedKeys = publisher.PublicKeyFile("publisher").c_str();
    dialog.m_strVerifyStateFolder = state.Path().c_str();
    DialogDriver driver;
    EXPECT_EQ(driver.Run(dialog), IDOK) << (driver.BoxTexts().empty() ? "" : driver.BoxTexts().front());
    EXPECT_EQ(peer.Connections(), 2);
    EXPECT_EQ(peer.RetrievalStarts(), std::vector<std::size_t>{0});
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), kFile));
}

// On the caller's session and connection, Cancel wakes a read blocked on a
// silent server at once, not after the receive time-out, and leaves both
// handles open, the connection as usable as before.
TEST_F(RetryTest, CancelWakesAReadOnTheCallersConnection) {
    FlakyPeer peer({{Fault::Abandoned, 20000, kFile}});
    HINTERNET session = InternetOpenA("transfer tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET connection = InternetConnectA(session, "127.0.0.1", peer.port(), "user", "pw", INTERNET_SERVICE_FTP,
                                            INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, nullptr) << GetLastError();
    TestTransferDlg dialog;
    Aim(dialog, peer, 0);
    dialog.m_dwStallMs = 0;  // only the session's receive time-out, a minute
    dialog.m_bCallerHandles = TRUE;
    dialog.m_hSession = session;
    dialog.m_hConnection = connection;
    // Cancel once the worker has taken all the peer sent (a third of the
    // file) and waits in its read for more.
    std::chrono::steady_clock::time_point clicked;
    std::optional<std::chrono::steady_clock::time_point> allReceived;
    m_driver.Then([&] {
        const HWND progress = dialog.GetDlgItem(transfer::kControlProgress)->GetSafeHwnd();
        if (::SendMessageA(progress, PBM_GETPOS, 0, 0) < 33) return false;
        if (!allReceived) allReceived = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - *allReceived < std::chrono::milliseconds(300)) return false;
        clicked = std::chrono::steady_clock::now();
        EXPECT_TRUE(ClickItem(dialog, IDCANCEL));
        return true;
    });
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.AllStepsDone());
    // Far sooner than the read would have waited (half a minute or more).
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(15));
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(NamesIn(m_localDir).empty());
    // The server's answer to the abandoned transfer is read, and the next command goes through.
    EXPECT_TRUE(FtpCommandA(connection, FALSE, FTP_TRANSFER_TYPE_BINARY, "NOOP", 0, nullptr)) << GetLastError();
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(session));
}

// A resumed download of the caller's partial file continues it in place
// after a drop too, and the caller's own offset is asked for first.
TEST_F(RetryTest, CallersResumedDownloadResumesAgainInPlace) {
    FlakyPeer peer({{Fault::ResetData, 20000, kFile}, {Fault::None, 0, kFile}});
    WriteLocal(Local("pkg.zip"), kFile.substr(0, 5000));
    TestTransferDlg dialog;
    Aim(dialog, peer, 3);
    dialog.m_bAskBeforeReplace = FALSE;
    dialog.m_dwResumeOffset = 5000;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    const std::vector<std::size_t> starts = peer.RetrievalStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], 5000u);
    EXPECT_GE(starts[1], 5000u);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), kFile));
}

// The caller's partial file began a version that changed on the server: it
// is never cut in place; the whole new version replaces it only when whole,
// and when that fails the partial file is as it was.
TEST_F(RetryTest, CallersPartialFileOfAChangedFileIsKeptUntilTheNewOneIsWhole) {
    const std::string partial = kFile.substr(0, 5000);
    for (const bool newVersionArrives : {false, true}) {
        SCOPED_TRACE(newVersionArrives ? "the new version arrives" : "the retries run out");
        std::filesystem::remove_all(m_localDir);
        std::filesystem::create_directories(m_localDir);
        WriteLocal(Local("pkg.zip"), partial);
        const Fault second = newVersionArrives ? Fault::None : Fault::ResetAtOpen;
        FlakyPeer peer({{Fault::ResetData, 20000, kFile}, {second, 0, kBigger, "20261202120000"}});
        TestTransferDlg dialog;
        Aim(dialog, peer, 1);
        dialog.m_bAskBeforeReplace = FALSE;
        dialog.m_dwResumeOffset = 5000;
        DialogDriver driver;
        EXPECT_EQ(driver.Run(dialog), newVersionArrives ? IDOK : IDCANCEL);
        EXPECT_EQ(peer.RetrievalStarts(), (std::vector<std::size_t>{5000, 0}));
        EXPECT_TRUE(SameBytes(ReadLocal(Local("pkg.zip")), newVersionArrives ? kBigger : partial));
        EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"pkg.zip"});
    }
}

// An upload whose data connection is reset sends the file again.
TEST_F(RetryTest, UploadSendsTheFileAgain) {
    FlakyPeer peer({{Fault::ResetData, 20000, ""}, {Fault::None, 0, ""}});
    WriteLocal(Local("up.bin"), kFile);
    TestTransferDlg dialog;
    AimUpload(dialog, "up.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    dialog.m_bAskBeforeReplace = FALSE;
    dialog.m_dwRetries = 2;
    dialog.m_retryPolicy.waitsMs = {50};
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_EQ(peer.Connections(), 2);
    EXPECT_TRUE(SameBytes(peer.Uploaded(), kFile));
    EXPECT_TRUE(SameBytes(ReadLocal(Local("up.bin")), kFile));
}

// The wait shows on the time-left line, counting down with the attempt's
// number; Cancel ends it at once, and nothing of the download stays.
TEST_F(RetryTest, WaitCountsDownAndCancelEndsItAtOnce) {
    FlakyPeer peer({{Fault::ResetData, 20000, kFile}});
    TestTransferDlg dialog;
    Aim(dialog, peer, 5);
    dialog.m_retryPolicy.waitsMs = {60000};
    std::string shown;
    std::chrono::steady_clock::time_point clicked;
    m_driver.Then([&] {
        shown = ItemText(dialog, 1064);
        if (shown.rfind("連線中斷", 0) != 0) return false;
        SaveScreenshot(dialog, "transfer_retry_wait");
        clicked = std::chrono::steady_clock::now();
        EXPECT_TRUE(ClickItem(dialog, IDCANCEL));
        return true;
    });
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.AllStepsDone());
    // "1 分", or seconds when the sampling came later.
    const std::string tail = "後重試 (第 2 次，共 6 次)";
    EXPECT_EQ(shown.rfind("連線中斷，", 0), 0u) << shown;
    EXPECT_TRUE(shown.ends_with("1 分" + tail) || shown.ends_with(" 秒" + tail)) << shown;
    // Far sooner than the minute the wait had left.
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(30));
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_TRUE(NamesIn(m_localDir).empty());
}

}  // namespace
}  // namespace tarvel::test
