// The system tick counter and sleeping.
#pragma once

#include "win_types.h"

// Milliseconds since an arbitrary start, truncated to 32 bits: wraps after
// about 49.7 days, exactly as callers that take unsigned differences expect.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

namespace tarvel {
// Tests move the tick counter: while an override is installed, GetTickCount
// returns what it returns. Pass nullptr to go back to the monotonic clock.
using TickSource = DWORD (*)();
void SetTickSourceForTesting(TickSource source);
// Tests observe sleeps: while a hook is installed, Sleep calls it instead of
// sleeping. Pass nullptr to restore real sleeping.
using SleepHook = void (*)(DWORD milliseconds);
void SetSleepHookForTesting(SleepHook hook);

// The tick value for a millisecond count: its low 32 bits.
constexpr DWORD TickFromMilliseconds(std::uint64_t milliseconds) {
    return static_cast<DWORD>(milliseconds & 0xFFFFFFFFu);
}
}  // namespace tarvel
