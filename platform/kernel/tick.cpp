#include "platform/kernel/tick.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<tarvel::TickSource> g_tickSource{nullptr};
std::atomic<tarvel::SleepHook> g_sleepHook{nullptr};
}  // namespace

DWORD GetTickCount() {
    if (const tarvel::TickSource source = g_tickSource.load()) return source();
    // The coarse monotonic clock: read without a hardware counter, so a copy
    // loop may ask once per chunk; its few milliseconds of grain are finer
    // than the tick counter ever promised.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return tarvel::TickFromMilliseconds(ms);
}

void Sleep(DWORD milliseconds) {
    if (const tarvel::SleepHook hook = g_sleepHook.load()) {
        hook(milliseconds);
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace tarvel {
void SetTickSourceForTesting(TickSource source) { g_tickSource.store(source); }
void SetSleepHookForTesting(SleepHook hook) { g_sleepHook.store(hook); }
}  // namespace tarvel
