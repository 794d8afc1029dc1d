// The wait on several descriptors: which are ready, bytes buffered on this
// side, the cancel descriptor, the deadline and an interrupting signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "inet/cancel_event.h"
#include "inet/socket_io.h"

namespace tarvel::inet {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Both ends of a local stream socket.
struct SocketPair {
    // near is the end the tests wait on; far is the end that writes to it.
    SocketPair() {
        int fds[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        near = UniqueFd(fds[0]);
        far = UniqueFd(fds[1]);
    }
    // One byte on far makes near readable.
    void Write() const { EXPECT_EQ(::write(far.Get(), "x", 1), 1); }

    UniqueFd near;
    UniqueFd far;
};

TEST(WaitForAny, MarksOnlyTheDescriptorsThatAreReady) {
    SocketPair quiet;
    SocketPair talking;
    talking.Write();
    CancelEvent cancel;
    // Only the second pair has a byte waiting, so only its target is marked.
    WaitTarget targets[] = {{quiet.near.Get(), POLLIN}, {talking.near.Get(), POLLIN}};
    EXPECT_EQ(WaitForAny(targets, cancel.Fd(), Deadline(5000)), WaitResult::Ready);
    EXPECT_FALSE(targets[0].ready);
    EXPECT_TRUE(targets[1].ready);
}

// The third field says bytes are already buffered on this side, so the wait reports Ready at once
// although the socket itself has nothing to read.
TEST(WaitForAny, BytesBufferedOnThisSideAreReadyWithoutWaiting) {
    SocketPair quiet;
    CancelEvent cancel;
    WaitTarget target{quiet.near.Get(), POLLIN, true};
    const auto start = steady_clock::now();
    EXPECT_EQ(WaitForAny(std::span(&target, 1), cancel.Fd(), Deadline(5000)), WaitResult::Ready);
    EXPECT_TRUE(target.ready);
    // Well under the 5000 ms deadline, which shows it did not wait.
    EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
}

// A cancel already signalled beats both a readable socket and buffered bytes.
TEST(WaitForAny, CancelWinsOverReadyDescriptors) {
    SocketPair talking;
    talking.Write();
    CancelEvent cancel;
    cancel.Signal();
    WaitTarget target{talking.near.Get(), POLLIN, true};
    EXPECT_EQ(WaitForAny(std::span(&target, 1), cancel.Fd(), Deadline(5000)), WaitResult::Cancelled);
}

TEST(WaitForAny, EndsAtTheDeadlineWhenNothingComes) {
    SocketPair quiet;
    CancelEvent cancel;
    // A negative descriptor is left out, whatever it says it has buffered.
    WaitTarget targets[] = {{quiet.near.Get(), POLLIN}, {-1, POLLIN, true}};
    const auto start = steady_clock::now();
    // With nothing to read, the wait ends with TimedOut after the 100 ms deadline; 90 ms is the
    // lower bound allowed for timer granularity.
    EXPECT_EQ(WaitForAny(targets, cancel.Fd(), Deadline(100)), WaitResult::TimedOut);
    EXPECT_GE(steady_clock::now() - start, milliseconds(90));
    EXPECT_FALSE(targets[0].ready);
    EXPECT_FALSE(targets[1].ready);
}

// SIGUSR1 would end the process by default; this empty handler lets it interrupt the wait instead.
void IgnoreSignal(int) {}

TEST(WaitForAny, GoesOnWaitingAfterAnInterruptingSignal) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    // sa_flags is zero, so no SA_RESTART: the signal breaks a blocked poll with EINTR.
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    SocketPair later;
    CancelEvent cancel;
    // The signal is aimed at this thread, the one doing the wait.
    const pthread_t waiter = ::pthread_self();
    // The signal comes at about 50 ms and the byte at about 100 ms, so Ready shows the wait
    // carried on after being interrupted.
    std::thread interrupter([&] {
        std::this_thread::sleep_for(milliseconds(50));
        ::pthread_kill(waiter, SIGUSR1);
        std::this_thread::sleep_for(milliseconds(50));
        later.Write();
    });
    WaitTarget target{later.near.Get(), POLLIN};
    EXPECT_EQ(WaitForAny(std::span(&target, 1), cancel.Fd(), Deadline(5000)), WaitResult::Ready);
    EXPECT_TRUE(target.ready);
    interrupter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace tarvel::inet
