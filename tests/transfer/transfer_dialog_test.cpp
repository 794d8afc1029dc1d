// The transfer dialog as a whole: its progress display with ticks chosen by
// the test, Cancel, caller-supplied handles, the bandwidth cap, the connect
// time-out, a library without FtpCommandA, and the failures that only a
// misbehaving peer or a failing local disk produces.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include <sys/resource.h>

#include "platform/kernel/string_table.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/resources.h"
#include "tests/support/ui/ui_driver.h"
#include "tests/transfer/scripted_ftp.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/ftp_command_entry.h"
#include "transfer/transfer_ids.h"

namespace tarvel::test {
namespace {

using Box = QMessageBox::StandardButton;

// ---------------------------------------------------------------------------
// ReportProgress on a shown dialog, the worker left out.

std::atomic<DWORD> g_testTicks{0};
// Tick source for ProgressDisplayTest: ReportProgress sees exactly the time each report sets in
// g_testTicks, so the test can land on the one-second boundary to the millisecond.
DWORD TestTicks() { return g_testTicks.load(); }

// Calls CDialog::OnInitDialog directly, not the transfer dialog's own start-up, so the dialog
// shows with no transfer running. The bar's range is set to 0..100 so that PBM_GETPOS reads as a
// percentage.
class ProgressOnlyDlg : public TestTransferDlg {
protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_wndProgress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        return TRUE;
    }
};

class ProgressDisplayTest : public TransferTest {
protected:
    // The fake tick source goes in after the base setup and comes out (nullptr) before the base
    // teardown, so later tests run on real ticks again.
    void SetUp() override {
        TransferTest::SetUp();
        tarvel::SetTickSourceForTesting(&TestTicks);
    }
    void TearDown() override {
        tarvel::SetTickSourceForTesting(nullptr);
        TransferTest::TearDown();
    }
};

TEST_F(ProgressDisplayTest, PercentOnChangeRateAndTimeLeftAfterMoreThanASecond) {
    ProgressOnlyDlg dialog;
    dialog.m_strRemotePath = "/pub/a.zip";
    m_driver.Then([&] {
        const DWORD start = 10000;
        DWORD lastRefresh = start;
        ULONGLONG bytesAtLastRefresh = 0;
        int lastPercent = 0;
        // Sets the clock and then reports. lastRefresh, bytesAtLastRefresh and lastPercent are
        // captured by reference, so what ReportProgress writes back into them carries over to the
        // next call.
        auto report = [&](DWORD now, DWORD bytes, BOOL sizeKnown, DWORD total) {
            g_testTicks = now;
            dialog.ReportProgress(start, lastRefresh, bytes, bytesAtLastRefresh, lastPercent, sizeKnown, total);
        };
        // Without a size only the rate moves.
        report(11001, 1, FALSE, 0);
        // 1 byte in 1001 ms gives 1 / 1001 * 1024 ≈ 1.02, shown as 1. With no size known the time
        // left stays empty and the caption keeps the template's text.
        EXPECT_EQ(ItemText(dialog, 1065), "1 位元組 / 秒");
        EXPECT_EQ(ItemText(dialog, 1064), "");
        EXPECT_EQ(WindowText(dialog.m_hWnd), "檔案下載");

        // Puts the refresh state back at the start and clears the rate text, so the checks below
        // see only what the sized reports write.
        lastRefresh = start;
        bytesAtLastRefresh = 0;
        ::SetWindowTextA(::GetDlgItem(dialog.m_hWnd, 1065), "");
        report(10100, 1, TRUE, 200);  // 0 %: nothing sent
        EXPECT_EQ(WindowText(dialog.m_hWnd), "檔案下載");
        EXPECT_EQ(::SendMessageA(::GetDlgItem(dialog.m_hWnd, 1063), PBM_GETPOS, 0, 0), 0);
        // 2 of 200 bytes is 1 %. The change from lastPercent 0 rewrites the caption and moves the
        // bar. Only 200 ms have passed, so no rate is shown yet.
        report(10200, 2, TRUE, 200);
        EXPECT_EQ(WindowText(dialog.m_hWnd), "已完成  1%  -  /pub/a.zip");
        EXPECT_EQ(::SendMessageA(::GetDlgItem(dialog.m_hWnd, 1063), PBM_GETPOS, 0, 0), 1);
        EXPECT_EQ(lastPercent, 1);

        // The caption follows every percent change, but 11000 - 10000 is exactly 1000 ms, and the
        // rate and time left need strictly more than that.
        report(11000, 100, TRUE, 200);  // exactly 1000 ms: no refresh yet
        EXPECT_EQ(WindowText(dialog.m_hWnd), "已完成  50%  -  /pub/a.zip");
        EXPECT_EQ(ItemText(dialog, 1065), "");
        EXPECT_EQ(ItemText(dialog, 1064), "");

        // The time-left text joins the remaining time and the copied-of-total part: 100 of 200
        // bytes copied. The refresh point moves to this report.
        report(11001, 100, TRUE, 200);                         // 1001 ms: rate and time left together
        EXPECT_EQ(ItemText(dialog, 1065), "102 位元組 / 秒");  // 100 / 1001 * 1024
        EXPECT_EQ(ItemText(dialog, 1064), "1 秒 ( 200 位元組 之 100 位元組 已複製)");  // 1001/100*100*0.001
        EXPECT_EQ(lastRefresh, 11001u);
        EXPECT_EQ(bytesAtLastRefresh, 100u);

        // 210 of 200 bytes gives 105 %. The rate uses only the bytes and time since the last
        // refresh: 210 - 100 bytes over 13003 - 11001 ms.
        report(13003, 210, TRUE, 200);  // more than announced: the caption is not capped
        EXPECT_EQ(WindowText(dialog.m_hWnd), "已完成  105%  -  /pub/a.zip");
        EXPECT_EQ(ItemText(dialog, 1065), "56 位元組 / 秒");  // 110 / 2002 * 1024
        // Ending the dialog inside the step makes Run return IDOK. Returning true marks this step
        // as done.
        dialog.EndDialog(IDOK);
        return true;
    });
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
}

// ---------------------------------------------------------------------------
// The status line and the Internet library's notices.

struct NoticeCase {
    DWORD status;
    const char* info;
    const char* line;
};

// Four status codes write their texts into the status line with the info inserted. Each other code
// here leaves the last text in place, which is why rows 9, 12, 19 and 22 still read the line
// written for code 21.
TEST_F(ProgressDisplayTest, NoticesBecomeStatusTextsAndOthersLeaveItAlone) {
    const NoticeCase cases[] = {
        {10, "ftp.example.org", "解析名稱： ftp.example.org"},
        {10, nullptr, "解析名稱： "},
        {11, "192.0.2.7", "名稱解析為： 192.0.2.7"},
        {20, "192.0.2.7", "正在連線到 192.0.2.7"},
        {21, "192.0.2.7", "連線到 192.0.2.7"},
        {9, "x", "連線到 192.0.2.7"},
        {12, "x", "連線到 192.0.2.7"},
        {19, "x", "連線到 192.0.2.7"},
        {22, "x", "連線到 192.0.2.7"},
        {21, "%1 and %2", "連線到 %1 and %2"},
    };
    ProgressOnlyDlg dialog;
    m_driver.Then([&] {
        for (const auto& c : cases) {
            // The handler takes a non-const void* as its info, so the string literal's const is
            // cast away. The length counts the terminating NUL and is 0 when there is no info.
            void* info = const_cast<char*>(c.info);
            dialog.OnInternetStatus(nullptr, c.status, info, c.info ? static_cast<DWORD>(strlen(c.info) + 1) : 0);
            EXPECT_EQ(ItemText(dialog, 1068), c.line) << "status " << c.status;
        }
        // The template leaves the status line hidden (see the check at the end of TransferIds),
        // and writing texts into it does not show it.
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog.m_hWnd, 1068)));
        dialog.EndDialog(IDOK);
        return true;
    });
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
}

// ---------------------------------------------------------------------------
// Cancel while the copy runs, with pictures of the dialog at work.

class ThrottledTransferTest : public TransferTest {
public:
    // One throttled server is shared by the suite. At 64 KiB per second a 1 MiB file needs 16 s,
    // long enough to see progress and cancel in the middle of the copy.
    static void SetUpTestSuite() {
        TransferTest::SetUpTestSuite();
        FtpServerOptions options;
        options.throttleBytesPerSecond = 64 * 1024;
        s_slow = std::make_unique<FtpServer>(options);
    }
    static void TearDownTestSuite() {
        s_slow.reset();
        TransferTest::TearDownTestSuite();
    }

protected:
    // Starts from AimDownload's settings, then points the port and credentials at the throttled
    // server. The flag picks the direction.
    void AimSlow(CFTPTransferDlg& dialog, const std::string& name, BOOL download) {
        AimDownload(dialog, name);
        dialog.m_bIsDownload = download;
        dialog.m_nServerPort = s_slow->port();
        dialog.m_strAccount = s_slow->user().c_str();
        dialog.m_strPassword = s_slow->password().c_str();
    }
    // Once the dialog shows a percentage, a rate and a time left: a picture
    // (with the caption drawn above it, as a window frame would), then Cancel.
    void PictureThenCancel(TestTransferDlg& dialog, const std::string& picture) {
        // Polled until the caption begins with the percent text and both rate and time left are
        // filled. rfind(x, 0) == 0 is a prefix test. picture is copied because the step runs
        // later, inside Run, after this call has returned.
        m_driver.Then([&dialog, picture] {
            if (WindowText(dialog.m_hWnd).rfind("已完成", 0) != 0 || ItemText(dialog, 1065).empty() ||
                ItemText(dialog, 1064).empty()) {
                return false;
            }
            SaveCaptionedScreenshot(dialog, picture);
            EXPECT_TRUE(ClickItem(dialog, IDCANCEL));
            // Cancel must be disabled at once, while the dialog is still open and the worker is
            // winding down.
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, IDCANCEL)));
            return true;
        });
    }
    // The screenshot holds only the dialog's body. A 22-pixel bar is drawn with the caption, then
    // 2 rows of the grey background, the body from row 24 down, and the result overwrites the same
    // file. The ASSERT returns only from this helper.
    static void SaveCaptionedScreenshot(const CDialog& dialog, const std::string& name) {
        const std::string path = SaveScreenshot(dialog, name);
        ASSERT_FALSE(path.empty());
        QPixmap body(QString::fromStdString(path));
        QPixmap framed(body.width(), body.height() + 24);
        framed.fill(QColor(0xD4, 0xD0, 0xC8));
        QPainter painter(&framed);
        painter.fillRect(0, 0, framed.width(), 22, QColor(0x0A, 0x24, 0x6A));
        painter.setPen(Qt::white);
        painter.drawText(QRect(6, 0, framed.width() - 12, 22), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromStdString(WindowText(dialog.m_hWnd)));
        painter.drawPixmap(0, 24, body);
        painter.end();
        framed.save(QString::fromStdString(path));
    }

    static std::unique_ptr<FtpServer> s_slow;
};
std::unique_ptr<FtpServer> ThrottledTransferTest::s_slow;

// Cancelled over the user's file: the file stays as it was, and nothing of
// the download is left beside it.
TEST_F(ThrottledTransferTest, CancelledDownloadKeepsTheUsersFileWithoutAMessage) {
    // The remote and local contents come from different patterns of different sizes, so any byte
    // of the download written into the user's file would show.
    s_slow->WriteFile("slow.bin", Pattern(1024 * 1024, 21));
    const std::string original = Pattern(9000, 29);
    WriteLocal(Local("slow.bin"), original);
    TestTransferDlg dialog;
    AimSlow(dialog, "slow.bin", TRUE);
    // With no question asked, an empty BoxTexts also means no error box was shown.
    dialog.m_bAskBeforeReplace = FALSE;
    PictureThenCancel(dialog, "transfer_download_running");
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.AllStepsDone());
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(SameBytes(ReadLocal(Local("slow.bin")), original));
    // Only the user's file is left: no partial download remains beside it.
    EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"slow.bin"});
}

// The close box and the Escape key ask to cancel like the button does.
struct CancelGesture {
    const char* name;
    std::function<void(CDialog&)> act;
};
// Lets gtest print the parameter by its name instead of its bytes.
void PrintTo(const CancelGesture& g, std::ostream* os) { *os << g.name; }

class CancelGestureTest : public ThrottledTransferTest, public testing::WithParamInterface<CancelGesture> {};

TEST_P(CancelGestureTest, StopsTheDownloadLikeCancel) {
    s_slow->WriteFile("gesture.bin", Pattern(1024 * 1024, 28));
    TestTransferDlg dialog;
    AimSlow(dialog, "gesture.bin", TRUE);
    // Waits only for the percent caption, then runs the gesture. The status line must show the
    // cancelling text, and afterwards no partial file remains.
    m_driver.Then([&] {
        if (WindowText(dialog.m_hWnd).rfind("已完成", 0) != 0) return false;
        GetParam().act(dialog);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, IDCANCEL)));
        EXPECT_EQ(ItemText(dialog, 1068), "取消傳遞工作");
        return true;
    });
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.AllStepsDone());
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(NamesIn(m_localDir).empty());
}
// The name generator gives the instances the names CloseBox and Escape.
INSTANTIATE_TEST_SUITE_P(Gestures, CancelGestureTest,
                         testing::Values(CancelGesture{"CloseBox", [](CDialog& d) { d.widget()->close(); }},
                                         CancelGesture{"Escape",
                                                       [](CDialog& d) { PressKey(d.widget(), Qt::Key_Escape); }}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The local file holds the first 10000 bytes and the resume starts there. After Cancel it must
// still hold exactly those bytes, with nothing of the resumed copy left on.
TEST_F(ThrottledTransferTest, CancelledResumedDownloadKeepsTheBytesBeforeTheOffset) {
    const std::string content = Pattern(1024 * 1024, 22);
    s_slow->WriteFile("slow-resume.bin", content);
    WriteLocal(Local("slow-resume.bin"), content.substr(0, 10000));
    TestTransferDlg dialog;
    AimSlow(dialog, "slow-resume.bin", TRUE);
    dialog.m_bAskBeforeReplace = FALSE;
    dialog.m_dwResumeOffset = 10000;
    PictureThenCancel(dialog, "transfer_resume_running");
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(SameBytes(ReadLocal(Local("slow-resume.bin")), content.substr(0, 10000)));
}

TEST_F(ThrottledTransferTest, CancelledUploadLeavesTheLocalFile) {
    // Socket buffers would swallow a throttled upload at once; the dialog's
    // own cap keeps this one in its copy loop.
    const std::string content = Pattern(1024 * 1024, 23);
    WriteLocal(Local("slow-up.bin"), content);
    TestTransferDlg dialog;
    AimSlow(dialog, "slow-up.bin", FALSE);
    // A cap of 64.0 bytes per millisecond is about 64000 bytes per second, which keeps the 1 MiB
    // upload running long enough to cancel.
    dialog.m_dRateCap = 64.0;
    PictureThenCancel(dialog, "transfer_upload_running");
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.AllStepsDone());
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_TRUE(SameBytes(ReadLocal(Local("slow-up.bin")), content));
    // The server's copy is shorter than the local file, so the upload really stopped part way.
    EXPECT_LT(s_slow->ReadFile("slow-up.bin").size(), content.size());
}

// ---------------------------------------------------------------------------
// Caller-supplied handles.

void CallerStatusCallback(HINTERNET, DWORD_PTR, DWORD, void*, DWORD) {}

// With m_bCallerHandles the dialog works on the given session and connection. Afterwards its
// members are null, while the handles stay open and still work.
TEST_F(TransferTest, CallerHandlesStayOpenAndTheMembersEndNull) {
    const std::string content = Pattern(10000, 24);
    Server().WriteFile("caller.bin", content);
    HINTERNET session = InternetOpenA("transfer tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET connection =
        InternetConnectA(session, Server().host().c_str(), Server().port(), Server().user().c_str(),
                         Server().password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, nullptr);
    // A callback of the caller's own is installed first, so the check below can see that the
    // dialog put it back.
    InternetSetStatusCallback(session, &CallerStatusCallback);
    TestTransferDlg dialog;
    AimDownload(dialog, "caller.bin");
    dialog.m_strHost = "host.invalid";  // not used: no connect is made
    dialog.m_bCallerHandles = TRUE;
    dialog.m_hSession = session;
    dialog.m_hConnection = connection;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("caller.bin")), content));
    EXPECT_EQ(dialog.m_hSession.load(), nullptr);
    EXPECT_EQ(dialog.m_hConnection.load(), nullptr);
    // The caller's own status callback is back in place.
    EXPECT_EQ(InternetSetStatusCallback(session, nullptr), &CallerStatusCallback);
    // Still open and still the caller's.
    WIN32_FIND_DATAA found{};
    // A listing through the caller's connection proves it still works, and the size found is the
    // 10000 bytes served.
    HINTERNET find = FtpFindFirstFileA(connection, "/caller.bin", &found, INTERNET_FLAG_RELOAD, 0);
    EXPECT_NE(find, nullptr);
    EXPECT_EQ(found.nFileSizeLow, content.size());
    if (find != nullptr) InternetCloseHandle(find);
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(session));
}

// A handle already closed makes the first step on the session fail. The box carries that error
// code, and no local file is left.
TEST_F(TransferTest, ClosedCallerSessionFailsTheCallbackStep) {
    HINTERNET session = InternetOpenA("transfer tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    InternetCloseHandle(session);
    TestTransferDlg dialog;
    AimDownload(dialog, "never.bin");
    dialog.m_bCallerHandles = TRUE;
    dialog.m_hSession = session;
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], "檔案下載錯誤：6 (控制代碼無效)");
    EXPECT_FALSE(std::filesystem::exists(Local("never.bin")));
}

// ---------------------------------------------------------------------------
// The bandwidth cap: the worker's pauses, observed through the sleep hook.
// Time runs on while the worker "sleeps": the hook moves the tick counter on
// by the pause instead of waiting.

std::mutex g_sleepMutex;
// The pauses are recorded on the worker's thread and read by the test, so the list is guarded by
// g_sleepMutex. g_slept is atomic because the tick source reads it without the lock.
std::vector<DWORD> g_sleeps;
std::atomic<DWORD> g_slept{0};
const auto g_clockStart = std::chrono::steady_clock::now();

// Real milliseconds since start-up plus every pause recorded so far: each pause moves the clock on
// as if it had been waited.
DWORD RealTicksPlusSlept() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_clockStart);
    return static_cast<DWORD>(ms.count()) + g_slept.load();
}
void RecordSleep(DWORD ms) {
    std::lock_guard lock(g_sleepMutex);
    g_sleeps.push_back(ms);
    g_slept += ms;
}

TEST_F(TransferTest, RateCapPausesTheWorkerToHoldTheAverage) {
    constexpr size_t kSize = 64 * 1024;
    // 64 KiB at 8 bytes per ms is 65536 / 8 = 8192 ms.
    constexpr double kCap = 8.0;  // bytes per millisecond: 8 s for the file
    const std::string content = Pattern(kSize, 25);
    Server().WriteFile("capped.bin", content);
    {
        std::lock_guard lock(g_sleepMutex);
        g_sleeps.clear();
    }
    g_slept = 0;
    tarvel::SetTickSourceForTesting(&RealTicksPlusSlept);
    tarvel::SetSleepHookForTesting(&RecordSleep);
    TestTransferDlg dialog;
    AimDownload(dialog, "capped.bin");
    dialog.m_dRateCap = kCap;
    const auto before = std::chrono::steady_clock::now();
    const INT_PTR result = m_driver.Run(dialog);
    const auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
    // The hooks come out right after Run, before any check, so the tests after this one use real
    // time and real sleep.
    tarvel::SetSleepHookForTesting(nullptr);
    tarvel::SetTickSourceForTesting(nullptr);

    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("capped.bin")), content));
    std::lock_guard lock(g_sleepMutex);
    // The download's last pause is taken before its last chunk is counted:
    // by then the time spent (real and paused) covers all but that chunk at
    // the cap, and the pauses never add up to more than the whole file needs.
    const double needed = (kSize - 1024) / kCap;
    EXPECT_FALSE(g_sleeps.empty());
    EXPECT_LE(g_slept.load(), kSize / kCap + 1);
    EXPECT_GE(static_cast<double>(g_slept.load() + realMs) + static_cast<double>(g_sleeps.size()), needed);
}

// ---------------------------------------------------------------------------
// Connecting.

TEST_F(TransferTest, ConnectThatNeverCompletesTimesOut) {
    // The peer accepts the connection and never sends a greeting, so the connect can only end by
    // the time-out.
    FakeFtpPeer silent([](FakeFtpPeer::Session& session) { session.WaitForClientClose(); });
    TestTransferDlg dialog;
    AimDownload(dialog, "silent.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = silent.port();
    dialog.m_dwConnectWaitMs = 300;
    // Every box must come only after the session member is already null.
    m_driver.BeforeEachBox([&](const std::string&) { EXPECT_EQ(dialog.m_hSession.load(), nullptr); });
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], "連線至伺服器發生錯誤：1460 (作業逾時)");
    EXPECT_FALSE(std::filesystem::exists(Local("silent.bin")));
}

// After DoModal no status callback may be left on a caller session that had none: setting nullptr
// must report nullptr as the previous one.
TEST_F(TransferTest, CallerSessionWithoutCallbackKeepsNoneOfOurs) {
    // The dialog is gone after DoModal; a callback left on the caller's
    // session would take the caller's next context for the dialog.
    Server().WriteFile("caller-none.bin", Pattern(3000, 25));
    HINTERNET session = InternetOpenA("transfer tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET connection =
        InternetConnectA(session, Server().host().c_str(), Server().port(), Server().user().c_str(),
                         Server().password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, nullptr);
    TestTransferDlg dialog;
    AimDownload(dialog, "caller-none.bin");
    dialog.m_bCallerHandles = TRUE;
    dialog.m_hSession = session;
    dialog.m_hConnection = connection;
    EXPECT_EQ(m_driver.Run(dialog), IDOK);
    EXPECT_EQ(InternetSetStatusCallback(session, nullptr), nullptr);
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(session));
}

TEST_F(TransferTest, PasswordEchoedByTheServerIsNotShown) {
    FakeFtpPeer echoing([](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"PASS", [](FakeFtpPeer::Session& s, const std::string& line) {
                                     // The reply repeats whatever follows "PASS " in the command,
                                     // so the password comes back in the server's text.
                                     s.Send("530 Password " + line.substr(5) + " is wrong.\r\n");
                                     return false;
                                 }}});
    });
    TestTransferDlg dialog;
    AimDownload(dialog, "echo.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = echoing.port();
    dialog.m_strPassword = "hunter2-secret";
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    const std::string& text = m_driver.BoxTexts()[0];
    // The box holds the connect-error text, a line break, then the server's reply, yet the
    // password sent must not appear in it.
    EXPECT_EQ(text.rfind("連線至伺服器發生錯誤：\n530 Password ", 0), 0u) << text;
    EXPECT_EQ(text.find("hunter2-secret"), std::string::npos) << text;
}

TEST_F(TransferTest, FailureAfterCancelIsStoredButNotShown) {
    FakeFtpPeer silent([](FakeFtpPeer::Session& session) { session.WaitForClientClose(); });
    TestTransferDlg dialog;
    AimDownload(dialog, "late.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = silent.port();
    dialog.m_dwConnectWaitMs = 60000;  // ample time to press Cancel first
    // Once connected (and waiting for a greeting that never comes), Cancel.
    m_driver.Then([&] {
        // Waits until the status line shows the connection to the peer, which never greets, and
        // then cancels.
        if (ItemText(dialog, 1068).rfind("連線到 127.0.0.1", 0) != 0) return false;
        EXPECT_TRUE(ClickItem(dialog, IDCANCEL));
        EXPECT_EQ(ItemText(dialog, 1068), "取消傳遞工作");
        return true;
    });
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_driver.AllStepsDone());
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    // Cancel closed the session, which woke the connect: it failed as cancelled (12017).
    EXPECT_EQ(dialog.m_strFailure.str(), "連線至伺服器發生錯誤：12017 (操作已取消)");
    EXPECT_FALSE(std::filesystem::exists(Local("late.bin")));
}

TEST_F(TransferTest, WorkerThatCannotStartEndsWithoutAMessage) {
    // Makes thread creation fail. It is switched off right after Run, before the checks, so that a
    // failed check cannot leave it on.
    tarvel::SetThreadCreationFailureForTesting(ERROR_NOT_ENOUGH_MEMORY);
    TestTransferDlg dialog;
    AimDownload(dialog, "nothread.bin");
    const INT_PTR result = m_driver.Run(dialog);
    tarvel::SetThreadCreationFailureForTesting(0);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    // The download's new file was made, and goes with the dialog: nothing is left.
    EXPECT_TRUE(NamesIn(m_localDir).empty());
}

TEST_F(TransferTest, ConnectThreadThatCannotStartFailsWithMessage142) {
    Server().WriteFile("noconnect.bin", Pattern(2000, 26));
    // The second argument lets the first thread start and fails the next one. The box shows the
    // creation error with its code.
    tarvel::SetThreadCreationFailureForTesting(ERROR_NOT_ENOUGH_MEMORY,
                                               1);  // the worker starts, the connect thread not
    TestTransferDlg dialog;
    AimDownload(dialog, "noconnect.bin");
    const INT_PTR result = m_driver.Run(dialog);
    tarvel::SetThreadCreationFailureForTesting(0);
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], "無法建立執行緒 8 (記憶體不足)");
    EXPECT_FALSE(std::filesystem::exists(Local("noconnect.bin")));
}

// ---------------------------------------------------------------------------
// Resuming without FtpCommandA, and a server that refuses REST.

// The start-up lookup again, against the library as it is now.
class ScopedFtpCommandEntry {
public:
    // Saves the global entry and repeats the lookup as the library is now. The destructor puts the
    // saved entry back.
    ScopedFtpCommandEntry() : m_saved(g_ftpCommandEntry) { g_ftpCommandEntry = FtpCommandEntry(); }
    ~ScopedFtpCommandEntry() { g_ftpCommandEntry = m_saved; }

private:
    FtpCommandEntry m_saved;
};

// At start-up the global found both the library and the function. A library overridden with no
// exports gives a module but no function, and with the library removed both are null. The
// override's scope ends before the removal.
TEST(FtpCommandEntryLookup, FindsTheFunctionOnlyWhereTheLibraryHasIt) {
    EXPECT_NE(g_ftpCommandEntry.m_hModule, nullptr);
    EXPECT_NE(g_ftpCommandEntry.m_pfnFtpCommand, nullptr);
    {
        tarvel::ScopedModuleOverride library("WININET.DLL", {});
        const FtpCommandEntry withoutFunction;
        EXPECT_NE(withoutFunction.m_hModule, nullptr);
        EXPECT_EQ(withoutFunction.m_pfnFtpCommand, nullptr);
    }
    tarvel::ScopedModuleRemoval noLibrary("WININET.DLL");
    const FtpCommandEntry withoutLibrary;
    EXPECT_EQ(withoutLibrary.m_hModule, nullptr);
    EXPECT_EQ(withoutLibrary.m_pfnFtpCommand, nullptr);
}

TEST_F(TransferTest, WithoutFtpCommandOnlyResumingFails) {
    const std::string content = Pattern(5000, 26);
    Server().WriteFile("nocmd.bin", content);
    tarvel::ScopedModuleOverride library("WININET.DLL", {});
    // Made after the override, so the lookup sees the library without the function. Destruction
    // runs in reverse: the entry is restored before the override goes.
    ScopedFtpCommandEntry entry;
    ASSERT_NE(g_ftpCommandEntry.m_hModule, nullptr);
    ASSERT_EQ(g_ftpCommandEntry.m_pfnFtpCommand, nullptr);

    TestTransferDlg fromStart;
    AimDownload(fromStart, "nocmd.bin");
    EXPECT_EQ(m_driver.Run(fromStart), IDOK);
    EXPECT_TRUE(SameBytes(ReadLocal(Local("nocmd.bin")), content));

    WriteLocal(Local("nocmd.bin"), content.substr(0, 1000));
    TestTransferDlg resumed;
    AimDownload(resumed, "nocmd.bin");
    resumed.m_bAskBeforeReplace = FALSE;
    resumed.m_dwResumeOffset = 1000;
    // A fresh driver, so BoxTexts counts only this run's boxes and not the first download's.
    DialogDriver driver;
    EXPECT_EQ(driver.Run(resumed), IDCANCEL);
    ASSERT_EQ(driver.BoxTexts().size(), 1u);
    EXPECT_EQ(driver.BoxTexts()[0], "指令不支援，請升級至 IE5 以上");
    EXPECT_TRUE(SameBytes(ReadLocal(Local("nocmd.bin")), content.substr(0, 1000)));
}

// The peer refuses REST. The box shows the resume-refused text followed by the whole reply.
TEST_F(TransferTest, RestRefusedShowsTheWholeReply) {
    FakeFtpPeer peer([](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"REST", [](FakeFtpPeer::Session& s, const std::string&) {
                                     return s.Send("502 REST not understood here.\r\n");
                                 }}});
    });
    TestTransferDlg dialog;
    AimDownload(dialog, "rest.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    dialog.m_dwResumeOffset = 100;
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0].rfind("伺服器回應不支援續傳 502 REST not understood here.", 0), 0u)
        << m_driver.BoxTexts()[0];
    // The new file was made 100 bytes long for the resume; it is cut back to that.
    EXPECT_TRUE(SameBytes(ReadLocal(Local("rest.bin")), std::string(100, '\0')));
}

// ---------------------------------------------------------------------------
// A download the server cuts short, and a local disk that fills up.

TEST_F(TransferTest, DownloadCutShortIsNeverComplete) {
    FakeFtpPeer peer([](FakeFtpPeer::Session& session) {
        // The peer sends 3000 bytes, closes the data connection and then answers 426. The box
        // carries that reply, and no partial file is kept.
        ServeCommands(session, {{"RETR", [](FakeFtpPeer::Session& s, const std::string&) {
                                     s.Send("150 Opening data connection.\r\n");
                                     if (!s.AcceptData()) return false;
                                     s.SendData(std::string(3000, 'x'));
                                     s.CloseData();
                                     return s.Send("426 Connection closed; transfer aborted.\r\n");
                                 }}});
    });
    TestTransferDlg dialog;
    AimDownload(dialog, "short.bin");
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = peer.port();
    EXPECT_EQ(m_driver.Run(dialog), IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案下載錯誤：\n426 Connection closed; transfer aborted.", 0), 0u)
        << m_driver.BoxTexts()[0];
    EXPECT_FALSE(std::filesystem::exists(Local("short.bin")));
}

// The local file gathers the worker's small writes; a write that fails when
// they go out, in the middle of the copy or only as the file is closed at
// the end, fails the download, removes what it wrote and keeps the user's file.
TEST_F(TransferTest, LocalWriteFailureKeepsTheUsersFile) {
    struct Case {
        const char* name;
        size_t size;
    };
    // 200000 bytes passes the 64 KiB limit only when the gathered writes go out as the file
    // closes. 3 MiB passes it during the copy.
    for (const Case& c : {Case{"at the close", 200000}, Case{"mid-copy", 3 * 1024 * 1024}}) {
        SCOPED_TRACE(c.name);
        Server().WriteFile("big.bin", Pattern(c.size, 27));
        const std::string original = Pattern(9000, 26);
        WriteLocal(Local("big.bin"), original);
        TestTransferDlg dialog;
        AimDownload(dialog, "big.bin");
        dialog.m_bAskBeforeReplace = FALSE;
        // Files of this process may not grow past 64 KiB while the dialog runs.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        // The old limits are saved so they can be restored right after Run, before the ASSERT
        // below can leave the test early. Only the soft limit is lowered, so raising it back is
        // allowed.
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limited);
        const INT_PTR result = m_driver.Run(dialog);
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
        EXPECT_EQ(m_driver.BoxTexts()[0].rfind("檔案下載錯誤：", 0), 0u) << m_driver.BoxTexts()[0];
        // The message must carry a real error code, not 0.
        EXPECT_NE(m_driver.BoxTexts()[0], "檔案下載錯誤：0");
        EXPECT_TRUE(SameBytes(ReadLocal(Local("big.bin")), original));
        EXPECT_EQ(NamesIn(m_localDir), std::vector<std::string>{"big.bin"});
        // A fresh driver for each round, so the box count above is per case.
        m_driver = DialogDriver();
    }
}

// ---------------------------------------------------------------------------
// The component's named ids name the resources, controls and texts their
// comments say.

const DialogItemTemplate* ItemWithId(const DialogTemplate& dialog, int id) {
    for (const DialogItemTemplate& item : dialog.items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

const DialogItemTemplate* ItemWithText(const DialogTemplate& dialog, const char* text) {
    for (const DialogItemTemplate& item : dialog.items) {
        if (std::strcmp(item.text, text) == 0) return &item;
    }
    return nullptr;
}

// The dialog id matches the template, the caption and the clip resource exist, and each control
// has its window class. A label is on the same row when its y equals the control's.
TEST(TransferIds, NameTheDialogItsControlsAndItsClip) {
    using namespace tarvel::transfer;
    EXPECT_EQ(static_cast<UINT>(CFTPTransferDlg::IDD), kTransferDialogTemplate);
    const DialogTemplate* dialog = FindDialogTemplate(kTransferDialogTemplate);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, "檔案下載");
    EXPECT_FALSE(tarvel::ui::LoadResourceBytes("avi", kTransferClip).isEmpty());

    struct Control {
        int id;
        const char* className;
        const char* label;  // the text on the same row, if any
    };
    const Control controls[] = {
        {kControlProgress, PROGRESS_CLASS, nullptr},
        {kControlTimeLeft, WC_STATIC, "預估剩餘時間："},
        {kControlRate, WC_STATIC, "傳遞速度："},
        {kControlAnimation, ANIMATE_CLASS, nullptr},
        {kControlHeading, WC_STATIC, nullptr},
        {kControlStatusLine, WC_STATIC, nullptr},
        {IDCANCEL, WC_BUTTON, nullptr},
    };
    for (const Control& control : controls) {
        const DialogItemTemplate* item = ItemWithId(*dialog, control.id);
        ASSERT_NE(item, nullptr) << control.id;
        EXPECT_STREQ(item->className, control.className) << control.id;
        if (control.label != nullptr) {
            const DialogItemTemplate* label = ItemWithText(*dialog, control.label);
            ASSERT_NE(label, nullptr) << control.label;
            EXPECT_EQ(label->y, item->y) << control.id;
        }
    }
    // Dereferenced without a null check: the loop above has already asserted that this item
    // exists.
    EXPECT_FALSE(ItemWithId(*dialog, kControlStatusLine)->style & WS_VISIBLE);
}

// Each id must name its string exactly, placeholders and spacing included.
TEST(TransferIds, NameTheTextsTheyStandFor) {
    using namespace tarvel::transfer;
    struct Entry {
        UINT id;
        const char* text;
    };
    const Entry entries[] = {
        {kHeadingDownload, "自 %2 下載  %1 "},
        {kHeadingUpload, "上傳至 %2%1"},
        {kStatusConnectedTo, "連線到 %1"},
        {kStatusResolvingName, "解析名稱： %1"},
        {kStatusNameResolved, "名稱解析為： %1"},
        {kStatusConnectingTo, "正在連線到 %1"},
        {kStatusGettingFileInfo, "取得檔案資訊"},
        {kStatusDownloading, "正在下載檔案"},
        {kStatusUploading, "檔案上傳中"},
        {kStatusCancelling, "取消傳遞工作"},
        {kStatusCheckingSignature, "檢查套件簽章"},
        {kPercentCaptionText, "已完成  %1%  -  %2"},
        {kCopiedOfTotalText, " %2 之 %1"},
        {kSecondsText, "%1 秒"},
        {kMinutesText, "%1 分"},
        {kMinutesSecondsText, "%1 分 %2 秒"},
        {kBytesText, "%1 位元組"},
        {kKilobytesText, "%1 KB"},
        {kMegabytesText, "%1 MB"},
        {kTimeLeftText, "%1 (%2 已複製)"},
        {kBytesPerSecondText, "%1 位元組 / 秒"},
        {kKilobytesPerSecondText, "%1 KB/秒"},
        {kRetryCountdownText, "連線中斷，%1後重試 (第 %2 次，共 %3 次)"},
        {kQuestionReplace, "檔案 '%1' 已存在\n您要取代它嗎?"},
        {kMessageOpenError, "檔案開啟錯誤：%1"},
        {kMessageSessionError, "檔案下載錯誤：%1"},
        {kMessageConnectError, "連線至伺服器發生錯誤：%1"},
        {kMessageDownloadError, "檔案下載錯誤：%1"},
        {kMessageUploadError, "檔案上傳錯誤 %1"},
        {kMessageOpenDownloadFile, "開啟下載檔案錯誤 %1"},
        {kMessageOpenUploadFile, "開啟上傳檔案錯誤 %1"},
        {kMessageResumeError, "續傳錯誤 %1"},
        {kMessageResumeRefused, "伺服器回應不支援續傳 %1"},
        {kMessageLocalPositionError, "無法計算檔案終點 %1"},
        {kMessageThreadError, "無法建立執行緒 %1"},
        {kMessageFolderTakesNoNewFile, "資料夾 '%1' 不允許建立新檔案，無法下載：%2"},
        {kMessageCommandMissing, "指令不支援，請升級至 IE5 以上"},
        {kLengthMismatchDetail, "檔案長度 %1 位元組與伺服器公布的大小 %2 位元組不符"},
        {kMessageSignatureCheck, "套件簽章檢查失敗：\n%1"},
        {kReasonListMissing, "伺服器上找不到發行者簽署的套件清單。"},
        {kReasonSignatureInvalid, "套件清單的簽章無效，或簽署的金鑰不受信任。"},
        {kReasonListExpired, "套件清單已過期。"},
        {kReasonListOlder, "套件清單比先前接受過的清單舊。"},
        {kReasonNotListed, "這個套件不在簽署的清單中。"},
        {kReasonContentMismatch, "下載的檔案內容與簽署的清單不符。"},
        {kReasonUnusableKeys, "無法使用信任的金鑰：\n%1"},
        {kReasonKeysOpenToOthers,
         "信任的金鑰或其資料夾可被其他使用者修改，為了安全不予採用。\n"
         "請確認金鑰無誤後，執行以下指令只讓自己可以修改：\n    %1"},
        {kReasonStateUnusable, "無法讀取或寫入已接受的清單紀錄：\n%1"},
        {kReasonListMalformed, "套件清單的格式錯誤。"},
        {kReasonOtherFolder, "套件清單屬於另一個資料夾（%1）。"},
        {kWarningListNotRecorded, "套件已下載，但無法記錄已接受的清單，無法防止日後收到較舊的清單：\n%1"},
    };
    for (const Entry& entry : entries) {
        const char* text = FindString(entry.id);
        // A missing string stops the test at the first id that lacks one.
        ASSERT_NE(text, nullptr) << entry.id;
        EXPECT_STREQ(text, entry.text) << entry.id;
    }
}

}  // namespace
}  // namespace tarvel::test
