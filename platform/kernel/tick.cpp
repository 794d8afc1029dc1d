#include "platform/kernel/tick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<tarvel::TickSource> g_tickSource{nullptr};
std::atomic<tarvel::SleepHook> g_sleepHook{nullptr};
}  // namespace

DWORD GetTickCount()
{
    if (const tarvel::TickSource source = g_tickSource.load()) return source();
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    return tarvel::TickFromMilliseconds(static_cast<std::uint64_t>(ms));
}

void Sleep(DWORD milliseconds)
{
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
