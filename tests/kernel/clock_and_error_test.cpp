/*
 * Tests the per-thread last-error value, the mapping from errno to system error codes, and the
 * tick and sleep hooks. The tick and sleep tests install a function through the testing setter,
 * drive it, and reset it with nullptr before any assertion, so a failing expectation cannot leave
 * the hook installed for later tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/kernel/last_error.h"
#include "platform/kernel/tick.h"

namespace {
TEST(LastError, IsPerThread) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    // Sentinel unlike ERROR_SUCCESS, so the check proves the other thread really read a last error
    // of its own.
    DWORD seenByOther = 12345;
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_TIMEOUT);
    }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(LastError, ErrnoBecomesTheCodeAUserKnows) {
    const struct {
        int err;
        DWORD expected;
    } cases[] = {
        {ENOENT, 2},   {ENOTDIR, 3},        {EMFILE, 4}, {EACCES, 5},       {EPERM, 5},   {EISDIR, 5},
        {EBADF, 6},    {ENOMEM, 8},         {EROFS, 19}, {EWOULDBLOCK, 32}, {EEXIST, 80}, {EINVAL, 87},
        {ENOSPC, 112}, {ENAMETOOLONG, 206}, {EIO, 1117}, {ETIMEDOUT, 1460}, {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(tarvel::SystemErrorFromErrno(c.err), c.expected) << "errno " << c.err;
}

TEST(LastError, MissingFolderIsPathNotFound) {
    // ENOENT alone does not decide: a missing folder in the path maps to path-not-found, while a
    // missing file in an existing folder, or a bare relative name, maps to file-not-found.
    EXPECT_EQ(tarvel::SystemErrorFromErrnoForPath(ENOENT, "/no-such-folder-tarvel/file.zip"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(tarvel::SystemErrorFromErrnoForPath(ENOENT, "/tmp/no-such-file-tarvel.zip"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(tarvel::SystemErrorFromErrnoForPath(ENOENT, "no-such-file-in-cwd"), ERROR_FILE_NOT_FOUND);
}

std::atomic<DWORD> g_fakeTick{0};
DWORD FakeTick() { return g_fakeTick.load(); }

TEST(TickCount, OverrideDrivesTheCounterAndDifferencesSurviveTheWrap) {
    g_fakeTick = 0xFFFFFFF0u;
    tarvel::SetTickSourceForTesting(&FakeTick);
    const DWORD start = GetTickCount();
    g_fakeTick = 0x10u;
    // Unsigned subtraction wraps: 0x10 - 0xFFFFFFF0 is 0x20 modulo 2^32, so the difference is
    // right across the wrap.
    const DWORD elapsed = GetTickCount() - start;
    tarvel::SetTickSourceForTesting(nullptr);
    EXPECT_EQ(start, 0xFFFFFFF0u);
    EXPECT_EQ(elapsed, 0x20u);
}

TEST(TickCount, KeepsTheLow32BitsOfMilliseconds) {
    // 0x1'0000'0005 keeps only its low 32 bits, giving 5.
    EXPECT_EQ(tarvel::TickFromMilliseconds(0x1'0000'0005ull), 5u);
    EXPECT_EQ(tarvel::TickFromMilliseconds(0xFFFF'FFFFull), 0xFFFFFFFFu);
}

std::atomic<DWORD> g_slept{0};
void RecordSleep(DWORD ms) { g_slept = ms; }

TEST(SleepHook, ReceivesTheRequestedPause) {
    tarvel::SetSleepHookForTesting(&RecordSleep);
    Sleep(97);
    tarvel::SetSleepHookForTesting(nullptr);
    EXPECT_EQ(g_slept.load(), 97u);
}
}  // namespace
