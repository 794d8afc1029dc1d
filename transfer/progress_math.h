// The arithmetic behind the progress display and the bandwidth cap, kept
// apart from the windows so that it can be checked number by number. Byte
// counts are 64-bit, so files beyond 4 GiB are reckoned right; ticks stay
// the 32-bit millisecond counter.
#pragma once

#include <optional>

#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

// Whole percent of `totalSize` that `bytesSoFar` is (truncated, not capped at
// 100). No value for a total of 0.
std::optional<int> PercentOf(ULONGLONG bytesSoFar, ULONGLONG totalSize);

// Whether `bytesSoFar` is at least one whole percent more of `totalSize`
// than `lastPercent`, in exact integer arithmetic: a cheap test, once per
// chunk, of whether the percentage can have grown. True for a total of 0.
bool ReachesNextPercent(ULONGLONG bytesSoFar, ULONGLONG totalSize, int lastPercent);

// The rate and time-left texts are refreshed only after more than 1000 ms.
constexpr DWORD kRefreshIntervalMs = 1000;
bool IsRefreshDue(DWORD now, DWORD lastRefreshTick);

// Bytes per millisecond moved since the last refresh.
double RateSince(DWORD now, DWORD lastRefreshTick, ULONGLONG bytesSoFar, ULONGLONG bytesAtLastRefresh);

// Seconds left at the average speed since the copy began:
// ((now - start) / bytes so far) * (total - bytes so far) * 0.001, truncated.
// Needs bytesSoFar > 0. Past the announced total there is nothing left: 0.
// A longer estimate is held at 0xFFFFFFFF seconds.
DWORD SecondsLeft(DWORD now, DWORD startTick, ULONGLONG bytesSoFar, ULONGLONG totalSize);

// How long the worker pauses to hold its average rate since `startTick`
// under `rateCapBytesPerMs`, given the bytes counted so far. No value: no
// call to Sleep at all; otherwise the milliseconds to pass to Sleep.
std::optional<DWORD> ThrottlePause(double rateCapBytesPerMs, DWORD elapsedMs, ULONGLONG countedBytes);

}  // namespace tarvel::transfer
