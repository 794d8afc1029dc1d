/*
 * Exercises the Win32-style thread layer: AfxBeginThread creating a CWinThread, suspended starts
 * and the suspend count ResumeThread returns, waits on the thread handle, exit codes,
 * m_bAutoDelete deciding whether the caller or the thread frees the object, and injected creation
 * failures. Several tests start a thread suspended, clear m_bAutoDelete, resume it, wait on
 * m_hThread and delete the object themselves. Thread procedures reach their state through the
 * LPVOID parameter. That parameter points at locals that outlive the wait, or at a global for
 * threads nobody waits on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/kernel/last_error.h"
#include "platform/kernel/thread.h"

namespace {
// Upper bound for waits that should end soon: long enough for a loaded machine, yet it still ends
// the test if a thread hangs.
constexpr DWORD kGenerousMs = 30000;

// Sets the caller's flag and exits with 7, the code ObjectWithoutAutoDeleteOutlivesTheThread reads
// back through GetExitCode.
UINT MarkRan(LPVOID param) {
    static_cast<std::atomic<bool>*>(param)->store(true);
    return 7;
}

// Blocks until the test sets the promise, keeping the thread running for as long as the test
// needs.
UINT WaitForGate(LPVOID param) {
    static_cast<std::shared_future<void>*>(param)->wait();
    return 0;
}

// Starts `proc` the way the transfer dialog does: suspended, kept after its
// end, then resumed through its handle.
CWinThread* StartKept(AFX_THREADPROC proc, LPVOID param) {
    // m_bAutoDelete is cleared while the thread is still suspended, so the thread cannot end and
    // free the object before the caller holds it; ResumeThread returns the earlier suspend count,
    // 1 for a thread created suspended.
    CWinThread* thread = AfxBeginThread(proc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr) return nullptr;
    thread->m_bAutoDelete = FALSE;
    EXPECT_EQ(ResumeThread(thread->m_hThread), 1u);
    return thread;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
    std::atomic<bool> ran{false};
    CWinThread* thread = AfxBeginThread(&MarkRan, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    thread->m_bAutoDelete = FALSE;
    // A suspended thread never signals its handle, so the 50 ms wait times out and the flag stays
    // false.
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(ran.load());

    EXPECT_EQ(ResumeThread(thread->m_hThread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    // After the one resume the suspend count is zero, so a further resume reports 0.
    EXPECT_EQ(thread->ResumeThread(), 0u);  // already running
    delete thread;
}

TEST(Threads, WaitTimesOutWhileRunningThenSucceeds) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    CWinThread* thread = StartKept(&WaitForGate, &opened);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 20), WAIT_TIMEOUT);
    gate.set_value();
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, kGenerousMs), WAIT_OBJECT_0);
    delete thread;
}

TEST(Threads, ObjectWithoutAutoDeleteOutlivesTheThread) {
    std::atomic<bool> ran{false};
    CWinThread* thread = StartKept(&MarkRan, &ran);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(thread->GetExitCode(), 7u);
    // The handle of an ended thread stays signalled, so even a zero-timeout wait succeeds at once.
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 0), WAIT_OBJECT_0);  // stays signalled
    delete thread;
}

std::atomic<int> g_autoDeleteRuns{0};  // outlives every thread that touches it

UINT CountRun(LPVOID) {
    g_autoDeleteRuns.fetch_add(1);
    g_autoDeleteRuns.notify_all();
    return 0;
}

TEST(Threads, AutoDeleteThreadCleansUpAfterItself) {
    // Leak and use-after-free checks of the sanitizer builds judge this one.
    constexpr int kThreads = 20;
    // The target counts from the current value, so repeated runs of this test in one process still
    // wait for exactly 20 more.
    const int target = g_autoDeleteRuns.load() + kThreads;
    for (int i = 0; i < kThreads; ++i) ASSERT_NE(AfxBeginThread(&CountRun, nullptr), nullptr);
    // atomic::wait returns once the value differs from seen; the loop reloads and waits again
    // until all 20 unjoined threads have counted.
    for (int seen = g_autoDeleteRuns.load(); seen < target; seen = g_autoDeleteRuns.load()) g_autoDeleteRuns.wait(seen);
}

TEST(Threads, HandOffOfAutoDeleteBeforeResumeIsSound) {
    // Fifty rounds give any race between clearing m_bAutoDelete before the resume and the thread's
    // end many chances to show.
    for (int i = 0; i < 50; ++i) {
        std::atomic<bool> ran{false};
        CWinThread* thread = StartKept(&MarkRan, &ran);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
        delete thread;
        EXPECT_TRUE(ran.load());
    }
}

TEST(Threads, DeletingANeverResumedThreadSkipsItsProcedure) {
    std::atomic<bool> ran{false};
    CWinThread* thread = AfxBeginThread(&MarkRan, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread is never resumed, so deleting its object leaves MarkRan unrun.
    delete thread;
    EXPECT_FALSE(ran.load());
}

TEST(Threads, CreationFailureReturnsNullWithTheError) {
    std::atomic<bool> ran{false};
    // Creation then fails with this error, which GetLastError reports; passing 0 turns the failure
    // off so the next creations succeed.
    tarvel::SetThreadCreationFailureForTesting(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(AfxBeginThread(&MarkRan, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    tarvel::SetThreadCreationFailureForTesting(0);

    CWinThread* thread = StartKept(&MarkRan, &ran);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
    delete thread;

    // Sparing the first creation fails only the second.
    tarvel::SetThreadCreationFailureForTesting(ERROR_NOT_ENOUGH_MEMORY, 1);
    CWinThread* spared = AfxBeginThread(&MarkRan, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    EXPECT_NE(spared, nullptr);
    EXPECT_EQ(AfxBeginThread(&MarkRan, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr), nullptr);
    tarvel::SetThreadCreationFailureForTesting(0);
    delete spared;
}

TEST(Threads, BadHandlesAreRefused) {
    int notAThread = 0;
    // A pointer to an int is no thread handle, so ResumeThread returns (DWORD)-1 with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(ResumeThread(&notAThread), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}
}  // namespace
