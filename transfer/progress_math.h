// The arithmetic behind the progress display and the bandwidth cap, kept
// apart from the windows so that it can be checked number by number.
#pragma once

#include <optional>

#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

// Whole percent of `totalSize` that `bytesSoFar` is (truncated, not capped at
// 100). No value for a total of 0.
std::optional<int> PercentOf(DWORD bytesSoFar, DWORD totalSize);

// The rate and time-left texts are refreshed only after more than 1000 ms.
constexpr DWORD kRefreshIntervalMs = 1000;
bool IsRefreshDue(DWORD now, DWORD lastRefreshTick);

// Bytes per millisecond moved since the last refresh.
double RateSince(DWORD now, DWORD lastRefreshTick, DWORD bytesSoFar, DWORD bytesAtLastRefresh);

// Seconds left at the average speed since the copy began:
// ((now - start) / bytes so far) * (total - bytes so far) * 0.001, truncated.
// Needs bytesSoFar > 0. Past the announced total there is nothing left: 0.
DWORD SecondsLeft(DWORD now, DWORD startTick, DWORD bytesSoFar, DWORD totalSize);

// How long the worker pauses to hold its average rate since `startTick`
// under `rateCapBytesPerMs`, given the bytes counted so far. No value: no
// call to Sleep at all; otherwise the milliseconds to pass to Sleep.
std::optional<DWORD> ThrottlePause(double rateCapBytesPerMs, DWORD elapsedMs, DWORD countedBytes);

}  // namespace tarvel::transfer
