/*
 * Counts failures in a row without progress and picks each wait from the policy's table.
 */
#include "transfer/retry_policy.h"

#include <algorithm>
#include <utility>

namespace tarvel::transfer {

RetryCounter::RetryCounter(DWORD retries, RetryPolicy policy, ULONGLONG start)
    : m_retries(retries), m_policy(std::move(policy)), m_furthest(start) {}

std::optional<DWORD> RetryCounter::AfterFailure(ULONGLONG reached, DWORD now) {
    // Getting further than any attempt before starts a new series.
    if (reached > m_furthest) {
        m_furthest = reached;
        m_failuresInARow = 0;
    }
    if (m_failuresInARow == 0) m_seriesStartTicks = now;
    ++m_failuresInARow;
    // With retries 3, the fourth failure in a row gives up; an empty table gives up at once.
    if (m_failuresInARow > m_retries || m_policy.waitsMs.empty()) return std::nullopt;
    // The third failure takes index 2, 8000 ms; the seventh clamps to index 4, 30000 ms.
    const DWORD wait = m_policy.waitsMs[std::min<std::size_t>(m_failuresInARow - 1, m_policy.waitsMs.size() - 1)];
    // Tick differences are unsigned 32-bit: right across the counter's wrap.
    if (now - m_seriesStartTicks + static_cast<ULONGLONG>(wait) > m_policy.giveUpAfterMs) return std::nullopt;
    return wait;
}

}  // namespace tarvel::transfer
