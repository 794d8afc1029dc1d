/*
 * Turns byte counts and millisecond ticks into the numbers the progress display and the rate cap
 * use. Every tick difference is taken as an unsigned 32-bit subtraction so that it survives a wrap
 * of the counter. Each double result is clamped back into an integer type by TruncateInto.
 */
#include "transfer/progress_math.h"

#include <cmath>
#include <limits>

namespace tarvel::transfer {
namespace {
// Truncates toward zero into [0, limit]; NaN counts as 0.
template <typename T>
T TruncateInto(double value, T limit) {
    // Written as a negated comparison so that NaN falls to 0 along with negatives.
    if (!(value > 0.0)) return 0;
    // Clamping before the cast keeps the conversion in range.
    if (value >= static_cast<double>(limit)) return limit;
    return static_cast<T>(std::trunc(value));
}
}  // namespace

std::optional<int> PercentOf(ULONGLONG bytesSoFar, ULONGLONG totalSize) {
    if (totalSize == 0) return std::nullopt;
    return TruncateInto<int>(static_cast<double>(bytesSoFar) * 100.0 / static_cast<double>(totalSize),
                             std::numeric_limits<int>::max());
}

bool ReachesNextPercent(ULONGLONG bytesSoFar, ULONGLONG totalSize, int lastPercent) {
    using Wide = unsigned __int128;
    if (lastPercent < 0) return true;
    const Wide next = static_cast<Wide>(lastPercent) + 1u;
    // 128-bit products cannot overflow. For example, with a total of 200 and lastPercent 3, this
    // needs bytesSoFar * 100 >= 800, that is 8 bytes; a total of 0 gives 0 >= 0, which is true.
    return static_cast<Wide>(bytesSoFar) * 100u >= static_cast<Wide>(totalSize) * next;
}

bool IsRefreshDue(DWORD now, DWORD lastRefreshTick) {
    // For example, now 5 and last 0xFFFFFF00 give 261 ms.
    return static_cast<DWORD>(now - lastRefreshTick) > kRefreshIntervalMs;
}

double RateSince(DWORD now, DWORD lastRefreshTick, ULONGLONG bytesSoFar, ULONGLONG bytesAtLastRefresh) {
    const DWORD interval = now - lastRefreshTick;
    const ULONGLONG moved = bytesSoFar - bytesAtLastRefresh;
    return static_cast<double>(moved) / static_cast<double>(interval);
}

DWORD SecondsLeft(DWORD now, DWORD startTick, ULONGLONG bytesSoFar, ULONGLONG totalSize) {
    if (bytesSoFar == 0 || bytesSoFar >= totalSize) return 0;
    // The unsigned difference keeps the estimate sound across a wrap of the
    // tick counter.
    const double elapsed = static_cast<DWORD>(now - startTick);
    const ULONGLONG remaining = totalSize - bytesSoFar;
    // For example, 10000 ms elapsed, 1000 bytes so far and 3000 remaining give 10 * 3000 * 0.001 =
    // 30 s.
    const double seconds = elapsed / static_cast<double>(bytesSoFar) * static_cast<double>(remaining) * 0.001;
    return TruncateInto<DWORD>(seconds, std::numeric_limits<DWORD>::max());
}

std::optional<DWORD> ThrottlePause(double rateCapBytesPerMs, DWORD elapsedMs, ULONGLONG countedBytes) {
    if (!(rateCapBytesPerMs > 0.0) || countedBytes == 0) return std::nullopt;
    if (elapsedMs == 0) return DWORD{0};  // unbounded rate: yield only
    const double elapsed = elapsedMs;
    const double rate = static_cast<double>(countedBytes) / elapsed;
    if (!(rate > rateCapBytesPerMs)) return std::nullopt;
    // This is the time the counted bytes should have taken at the cap, minus the time actually
    // spent. For example, 2000 bytes in 1000 ms at a cap of 1 gives 2000 - 1000 = 1000 ms.
    const double pause = elapsed * rate / rateCapBytesPerMs - elapsed;
    // INFINITE would never wake up again; stop one short of it.
    return TruncateInto<DWORD>(pause, INFINITE - 1);
}

}  // namespace tarvel::transfer
