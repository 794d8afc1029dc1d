// The pure parts of trying again: which failures another attempt may mend,
// the waits and when to give up, and the name of a download's new file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "inet/inet.h"
#include "transfer/attempt_failure.h"
#include "transfer/replacement_file.h"
#include "transfer/retry_policy.h"
#include "transfer/run_outcome.h"
#include "transfer/transfer_run.h"

namespace tarvel::transfer {
namespace {

// IsTransient depends on the step, the error, the reply code and whether the first connect failed.
// At Connect, failing to connect, resolve or answer in time is transient only if an earlier
// connect succeeded. Extended errors are judged by the reply code: 421, 425, 426, 450 and 451
// count as transient, while 5xx, 332 and unreadable replies do not. At LocalFile and Session no
// error is transient, not even a timeout. ERROR_TIMEOUT is not transient either.
TEST(AttemptFailureTest, TransientOrFinal) {
    using Step = TransferStep;
    const struct {
        AttemptFailure failure;
        bool transient;
    } cases[] = {
        // Dropped, reset or silent connections, and the server's "try again later".
        {{Step::Receive, ERROR_INTERNET_CONNECTION_RESET, "", false}, true},
        {{Step::Receive, ERROR_INTERNET_CONNECTION_ABORTED, "", false}, true},
        {{Step::Receive, ERROR_INTERNET_TIMEOUT, "", false}, true},
        {{Step::Open, ERROR_FTP_DROPPED, "", false}, true},
        {{Step::Open, ERROR_INTERNET_CANNOT_CONNECT, "", false}, true},
        {{Step::Send, ERROR_INTERNET_EXTENDED_ERROR, "426 Connection closed; transfer aborted.", false}, true},
        {{Step::Open, ERROR_INTERNET_EXTENDED_ERROR, "425 Can't open data connection.", false}, true},
        {{Step::Open, ERROR_INTERNET_EXTENDED_ERROR, "450 File busy.", false}, true},
        {{Step::Receive, ERROR_INTERNET_EXTENDED_ERROR, "451 Local error.", false}, true},
        {{Step::Connect, ERROR_INTERNET_EXTENDED_ERROR, "421 Too many connections.", true}, true},
        {{Step::Connect, ERROR_INTERNET_CONNECTION_ABORTED, "", true}, true},
        // A name or address that was right once is worth another try.
        {{Step::Connect, ERROR_INTERNET_CANNOT_CONNECT, "", false}, true},
        {{Step::Connect, ERROR_INTERNET_NAME_NOT_RESOLVED, "", false}, true},
        {{Step::Connect, ERROR_INTERNET_TIMEOUT, "", false}, true},
        // Refusals, mistakes and the local disk.
        {{Step::Connect, ERROR_INTERNET_CANNOT_CONNECT, "", true}, false},
        {{Step::Connect, ERROR_INTERNET_NAME_NOT_RESOLVED, "", true}, false},
        {{Step::Connect, ERROR_INTERNET_TIMEOUT, "", true}, false},
        {{Step::Connect, ERROR_INTERNET_EXTENDED_ERROR, "530 Login incorrect.", true}, false},
        {{Step::Connect, ERROR_INTERNET_EXTENDED_ERROR, "332 Need account.", true}, false},
        {{Step::Connect, ERROR_TIMEOUT, "", false}, false},
        {{Step::Connect, ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "", false}, false},
        {{Step::Connect, ERROR_INTERNET_INVALID_CA, "", false}, false},
        {{Step::Connect, ERROR_INTERNET_SEC_CERT_CN_INVALID, "", false}, false},
        {{Step::Connect, ERROR_INTERNET_SEC_CERT_DATE_INVALID, "", false}, false},
        {{Step::Open, ERROR_INTERNET_EXTENDED_ERROR, "550 No such file.", false}, false},
        {{Step::Send, ERROR_INTERNET_EXTENDED_ERROR, "552 Quota exceeded.", false}, false},
        {{Step::Open, ERROR_INTERNET_EXTENDED_ERROR, "garbage", false}, false},
        {{Step::LocalFile, ERROR_DISK_FULL, "", false}, false},
        {{Step::LocalFile, ERROR_INTERNET_TIMEOUT, "", false}, false},
        {{Step::Session, ERROR_INTERNET_TIMEOUT, "", false}, false},
        {{Step::ConnectThread, ERROR_NOT_ENOUGH_MEMORY, "", false}, false},
    };
    // The message prints the step as a number, then the error, the reply and the first-connect
    // mark, so a failing row can be found in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(IsTransient(c.failure), c.transient)
            << static_cast<int>(c.failure.step) << " " << c.failure.error << " " << c.failure.reply.GetString()
            << (c.failure.firstConnect ? " (first connect)" : "");
    }
}

// The class a run's last failure puts it in, for a caller (the command
// line's exit status) that acts on the kind of failure.
TEST(AttemptFailureTest, OutcomeClasses) {
    using Step = TransferStep;
    const struct {
        AttemptFailure failure;
        RunOutcome outcome;
    } cases[] = {
        {{Step::Connect, ERROR_INTERNET_NAME_NOT_RESOLVED, "", true}, RunOutcome::Unreachable},
        {{Step::Connect, ERROR_INTERNET_CANNOT_CONNECT, "", true}, RunOutcome::Unreachable},
        {{Step::Connect, ERROR_TIMEOUT, "", true}, RunOutcome::Unreachable},
        {{Step::Receive, ERROR_INTERNET_CONNECTION_RESET, "", false}, RunOutcome::Unreachable},
        {{Step::Open, ERROR_FTP_DROPPED, "", false}, RunOutcome::Unreachable},
        {{Step::Connect, ERROR_INTERNET_EXTENDED_ERROR, "421 Too many connections.", true}, RunOutcome::Unreachable},
        {{Step::Open, ERROR_INTERNET_EXTENDED_ERROR, "450 File busy.", false}, RunOutcome::Unreachable},
        {{Step::Connect, ERROR_INTERNET_EXTENDED_ERROR, "530 Login incorrect.", true}, RunOutcome::LoginRefused},
        {{Step::Connect, ERROR_INTERNET_EXTENDED_ERROR, "332 Need account.", true}, RunOutcome::LoginRefused},
        {{Step::Open, ERROR_INTERNET_EXTENDED_ERROR, "530 Not logged in.", false}, RunOutcome::LoginRefused},
        {{Step::Open, ERROR_INTERNET_EXTENDED_ERROR, "550 No such file.", false}, RunOutcome::RemoteRefused},
        {{Step::Send, ERROR_INTERNET_EXTENDED_ERROR, "553 Name not allowed.", false}, RunOutcome::RemoteRefused},
        {{Step::Receive, ERROR_INTERNET_EXTENDED_ERROR, "551 Page type unknown.", false}, RunOutcome::RemoteRefused},
        {{Step::Connect, ERROR_INTERNET_INVALID_CA, "", true}, RunOutcome::TlsRefused},
        {{Step::Connect, ERROR_INTERNET_SEC_CERT_CN_INVALID, "", true}, RunOutcome::TlsRefused},
        {{Step::Connect, ERROR_INTERNET_SEC_CERT_DATE_INVALID, "", true}, RunOutcome::TlsRefused},
        {{Step::Open, ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "", false}, RunOutcome::TlsRefused},
        {{Step::Open, ERROR_INTERNET_EXTENDED_ERROR, "garbage", false}, RunOutcome::ProtocolError},
        {{Step::Receive, ERROR_INTERNET_EXTENDED_ERROR, "226 Done.", false}, RunOutcome::ProtocolError},
        {{Step::LocalFile, ERROR_DISK_FULL, "", false}, RunOutcome::LocalFile},
        {{Step::LocalFile, ERROR_INTERNET_TIMEOUT, "", false}, RunOutcome::LocalFile},
        {{Step::Open, ERROR_INTERNET_OPERATION_CANCELLED, "", false}, RunOutcome::Cancelled},
        {{Step::Session, ERROR_INTERNET_TIMEOUT, "", false}, RunOutcome::Failed},
        {{Step::ConnectThread, ERROR_NOT_ENOUGH_MEMORY, "", false}, RunOutcome::Failed},
        {{Step::Open, ERROR_INTERNET_INCORRECT_HANDLE_STATE, "", false}, RunOutcome::Failed},
    };
    // OutcomeOf sorts by what failed, not by whether to retry. A first-connect name or connect
    // failure is final for IsTransient, yet counts as Unreachable here. Reply codes 530 and 332
    // give LoginRefused at any step, and other 55x codes give RemoteRefused. A reply that is not
    // an error code, such as 226 or garbage, gives ProtocolError. The LocalFile step gives
    // LocalFile whatever the error, and Session and ConnectThread give Failed.
    for (const auto& c : cases) {
        EXPECT_EQ(OutcomeOf(c.failure), c.outcome)
            << "step " << static_cast<int>(c.failure.step) << ", error " << c.failure.error << ", reply '"
            << c.failure.reply.GetString() << "'";
    }
}

TEST(AttemptFailureTest, MessagesOfTheSteps) {
    // Each step is pinned to its message id. Receive and LocalFile share one id.
    EXPECT_EQ(MessageFor(TransferStep::Session), 113u);
    EXPECT_EQ(MessageFor(TransferStep::ConnectThread), 142u);
    EXPECT_EQ(MessageFor(TransferStep::Connect), 114u);
    EXPECT_EQ(MessageFor(TransferStep::Open), 110u);
    EXPECT_EQ(MessageFor(TransferStep::Receive), 116u);
    EXPECT_EQ(MessageFor(TransferStep::LocalFile), 116u);
    EXPECT_EQ(MessageFor(TransferStep::Send), 126u);
}

// Failures at `reached` bytes, one `stepMs` after another: the waits handed
// out (0: give up).
std::vector<DWORD> Waits(DWORD retries, const RetryPolicy& policy, const std::vector<ULONGLONG>& reached,
                         DWORD stepMs = 1000, DWORD startTicks = 0) {
    // Each failure moves the tick count on by stepMs, so the time since the last progress grows
    // with every row.
    RetryCounter counter(retries, policy, 0);
    std::vector<DWORD> waits;
    DWORD now = startTicks;
    for (const ULONGLONG at : reached) {
        // A nullopt, meaning give up, is stored as 0. Every real wait is at least 2000, so 0 in
        // the expected lists always means giving up.
        waits.push_back(counter.AfterFailure(at, now).value_or(0));
        now += stepMs;
    }
    return waits;
}

// Waits start at 2000 and double up to a 30000 cap. With 7 retries the eighth failure gives up,
// and with 0 retries the first one does. A failure past every byte count so far resets the count.
// So for {0, 0, 5, 5, 5}, the failure at 5 goes back to 2000, and the third failure at 5 with no
// new progress uses up the 2 retries. In {50, 10, 20}, the rows 10 and 20 lie below 50 and do not
// count as progress.
TEST(RetryCounterTest, WaitsDoubleUpTo30sAndProgressStartsAfresh) {
    const RetryPolicy policy;
    const std::vector<DWORD> none(1, 0);
    EXPECT_EQ(Waits(0, policy, {0}), none);
    EXPECT_EQ(Waits(7, policy, {0, 0, 0, 0, 0, 0, 0, 0}),
              (std::vector<DWORD>{2000, 4000, 8000, 16000, 30000, 30000, 30000, 0}));
    // Each failure further than any before: the count never grows.
    EXPECT_EQ(Waits(2, policy, {10, 20, 30, 40}), (std::vector<DWORD>{2000, 2000, 2000, 2000}));
    // Progress once, then none: the count starts from that attempt.
    EXPECT_EQ(Waits(2, policy, {0, 0, 5, 5, 5}), (std::vector<DWORD>{2000, 4000, 2000, 4000, 0}));
    // Falling back (a file started over) is not progress.
    EXPECT_EQ(Waits(2, policy, {50, 10, 20}), (std::vector<DWORD>{2000, 4000, 0}));
}

// Failures come at 0, 300000 and 600000 ms. The third wait of 8000 would end past the ten minutes
// without progress, so the counter gives up. The same result with the count starting just before
// 0xFFFFFFFF shows the elapsed time is taken with unsigned wraparound.
TEST(RetryCounterTest, GivesUpAfterTenMinutesWithoutProgress) {
    RetryPolicy policy;
    // Five minutes between failures: the third wait would end past ten minutes.
    EXPECT_EQ(Waits(100, policy, {0, 0, 0}, 5 * 60 * 1000), (std::vector<DWORD>{2000, 4000, 0}));
    // Across the tick counter's wrap.
    EXPECT_EQ(Waits(100, policy, {0, 0, 0}, 5 * 60 * 1000, 0xFFFFFFFFu - 1000), (std::vector<DWORD>{2000, 4000, 0}));
    RetryCounter counter(3, policy, 0);
    EXPECT_EQ(counter.AttemptNumber(), 1u);
    // Three retries allow four attempts: the first attempt plus three retries. AttemptNumber
    // starts at 1 and goes up with each failure that is recorded.
    EXPECT_EQ(counter.AttemptsAllowed(), 4u);
    counter.AfterFailure(0, 0);
    EXPECT_EQ(counter.AttemptNumber(), 2u);
}

// Resumed only onto what is known to be the same file.
TEST(SameRemoteFileTest, SizeAndTimeOfPlainFilesOnly) {
    // The found file has sizes of 100 and a time of 7. Each case below takes a copy through `with`
    // and changes one thing.
    const RemoteLook file{true, 0, 100, 100, 7};
    const auto with = [&file](auto change) {
        RemoteLook look = file;
        change(look);
        return look;
    };
    EXPECT_TRUE(SameRemoteFile(file, file));
    // Both sizes change together, so only the size differs from the original.
    EXPECT_FALSE(SameRemoteFile(file, with([](RemoteLook& l) { l.fileSize = l.listedSize = 101; })));
    EXPECT_FALSE(SameRemoteFile(file, with([](RemoteLook& l) { l.modifiedTime = 8; })));
    EXPECT_FALSE(SameRemoteFile(file, with([](RemoteLook& l) { l.found = false; })));
    // Without a time, or for a link (no size of its own), nothing is known.
    const RemoteLook untimed = with([](RemoteLook& l) { l.modifiedTime.reset(); });
    // Without a modification time not even the same look matches itself, because equal sizes alone
    // do not prove the same file.
    EXPECT_FALSE(SameRemoteFile(untimed, untimed));
    const RemoteLook link = with([](RemoteLook& l) { l.fileSize.reset(); });
    EXPECT_FALSE(SameRemoteFile(link, link));
}

TEST(ReplacementNameTest, BesideTheTargetSayingWhatItIs) {
    // The new name is the target's full name, a dot, the tag and ".partial-download", so the file
    // lies in the same folder. A relative target stays relative.
    EXPECT_EQ(std::string(ReplacementName("/home/u/pkg.zip", "a1b2c3")), "/home/u/pkg.zip.a1b2c3.partial-download");
    EXPECT_EQ(std::string(ReplacementName("pkg.zip", "a1b2c3")), "pkg.zip.a1b2c3.partial-download");
    // A name near the file system's limit is cut, never inside a character.
    const std::string longName(100, 'x');
    std::string chinese;
    for (int i = 0; i < 80; ++i) chinese += "套";  // 3 bytes each
    // Before any cut the last part of the name is 100 + 240 + 24 = 364 bytes. substr(3) below
    // drops the leading "/d/".
    const std::string made = std::string(ReplacementName(("/d/" + longName + chinese).c_str(), "a1b2c3"));
    const std::string name = made.substr(3);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 24), ".a1b2c3.partial-download");
    // The suffix ".a1b2c3.partial-download" is 24 bytes, so the bytes left over after the 100 'x'
    // must be whole 3-byte characters.
    EXPECT_EQ((name.size() - 24 - 100) % 3, 0u);
}

}  // namespace
}  // namespace tarvel::transfer
