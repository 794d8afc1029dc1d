// A run that an unexpected exception cuts short ends like every other run:
// the caller's status callback back on its session, the partial download
// dropped, one completion notice; and the connect thread's exception fails
// the connect instead of ending the process.
#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tests/transfer/transfer_fixture.h"

namespace tarvel::test {
namespace {

// Counts the completion notices that reach the dialog.
class FinishCountingDlg : public TestTransferDlg {
public:
    // Read by the test only after Run returns. A second notice would show up as 2.
    int m_nFinishes = 0;  // user-interface thread only

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Counted before the base class handles the message, so every notice that arrives is
        // counted, even one the base ignores.
        if (message == WM_TRANSFER_FINISHED) ++m_nFinishes;
        return TestTransferDlg::WindowProc(message, wParam, lParam);
    }
};

// Does nothing; only its address matters, compared once the run is over to show the dialog put it
// back.
void CallerStatusCallback(HINTERNET, DWORD_PTR, DWORD, void*, DWORD) {}

// The bandwidth cap's pause runs on the worker in the middle of the copy.
void ThrowInsteadOfSleeping(DWORD) { throw std::runtime_error("unexpected"); }

// Installs the throwing hook for the object's lifetime and clears it on destruction, so the hook
// is gone even if Run is left by a failed assertion.
class ScopedThrowingSleep {
public:
    ScopedThrowingSleep() { tarvel::SetSleepHookForTesting(&ThrowInsteadOfSleeping); }
    ~ScopedThrowingSleep() { tarvel::SetSleepHookForTesting(nullptr); }
};

struct CopyCase {
    const char* name;
    DWORD resumeOffset;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
class ExceptionInTheCopyTest : public TransferTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(ExceptionInTheCopyTest, CallerCallbackIsBackAndThePartialDownloadDropped) {
    const CopyCase& c = GetParam();
    const std::string content = Pattern(20000, 31);
    Server().WriteFile("thrown.bin", content);
    const std::string before = content.substr(0, c.resumeOffset);
    if (c.resumeOffset != 0) WriteLocal(Local("thrown.bin"), before);
    // The test opens the session and connection itself and hands them over with m_bCallerHandles.
    // The dialog must leave them open, and the closes at the end are expected to succeed.
    HINTERNET session = InternetOpenA("transfer tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET connection =
        InternetConnectA(session, Server().host().c_str(), Server().port(), Server().user().c_str(),
                         Server().password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, nullptr);
    // Set before the run. After it, InternetSetStatusCallback returns the previous callback, which
    // must be this one again.
    InternetSetStatusCallback(session, &CallerStatusCallback);

    FinishCountingDlg dialog;
    AimDownload(dialog, "thrown.bin");
    dialog.m_bAskBeforeReplace = FALSE;
    dialog.m_bCallerHandles = TRUE;
    dialog.m_hSession = session;
    dialog.m_hConnection = connection;
    dialog.m_dwResumeOffset = c.resumeOffset;
    dialog.m_dRateCap = 0.001;  // every chunk after the first calls for a pause
    INT_PTR result = 0;
    {
        ScopedThrowingSleep throwing;
        result = m_driver.Run(dialog);
    }
    // A thrown exception ends the run as a cancel with no message box and exactly one completion
    // notice.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(m_driver.BoxTexts().empty());
    EXPECT_EQ(dialog.m_nFinishes, 1);
    EXPECT_EQ(InternetSetStatusCallback(session, nullptr), &CallerStatusCallback);
    // From the start, the partial file is deleted. Resumed, the 3000 bytes that were there before
    // stay, with nothing appended.
    if (c.resumeOffset == 0) {
        EXPECT_FALSE(std::filesystem::exists(Local("thrown.bin")));
    } else {
        EXPECT_TRUE(SameBytes(ReadLocal(Local("thrown.bin")), before));
    }
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(session));
}
INSTANTIATE_TEST_SUITE_P(Downloads, ExceptionInTheCopyTest,
                         testing::Values(CopyCase{"FromTheStart", 0}, CopyCase{"Resumed", 3000}));

// The connect thread throws before it connects.
void ThrowBadAlloc() { throw std::bad_alloc(); }
void ThrowRuntimeError() { throw std::runtime_error("unexpected"); }

// The same scoped pattern as ScopedThrowingSleep: the hook runs on the connect thread and is
// cleared with nullptr when the scope ends.
class ScopedConnectThreadHook {
public:
    explicit ScopedConnectThreadHook(tarvel::transfer::ConnectThreadHook hook) {
        tarvel::transfer::SetConnectThreadHookForTesting(hook);
    }
    ~ScopedConnectThreadHook() { tarvel::transfer::SetConnectThreadHookForTesting(nullptr); }
};

struct ConnectCase {
    const char* name;
    tarvel::transfer::ConnectThreadHook hook;
    const char* shown;
};
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }
class ExceptionInTheConnectThreadTest : public TransferTest, public testing::WithParamInterface<ConnectCase> {};

// bad_alloc must show code 8 and any other exception code 1359, both after the connect-failure
// prefix, with one box, one notice and no local file created.
TEST_P(ExceptionInTheConnectThreadTest, FailsTheConnectWithMessage114) {
    const ConnectCase& c = GetParam();
    FinishCountingDlg dialog;
    AimDownload(dialog, "noconnect.bin");
    INT_PTR result = 0;
    {
        ScopedConnectThreadHook throwing(c.hook);
        result = m_driver.Run(dialog);
    }
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(m_driver.BoxTexts().size(), 1u);
    EXPECT_EQ(m_driver.BoxTexts()[0], c.shown);
    EXPECT_EQ(dialog.m_nFinishes, 1);
    EXPECT_FALSE(std::filesystem::exists(Local("noconnect.bin")));
}
INSTANTIATE_TEST_SUITE_P(
    Exceptions, ExceptionInTheConnectThreadTest,
    testing::Values(ConnectCase{"MemoryExhausted", &ThrowBadAlloc, "連線至伺服器發生錯誤：8 (記憶體不足)"},
                    ConnectCase{"AnyOther", &ThrowRuntimeError, "連線至伺服器發生錯誤：1359 (程式內部錯誤)"}));

}  // namespace
}  // namespace tarvel::test
