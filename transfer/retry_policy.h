// When a transfer that lost its connection tries again: after a wait that
// doubles from 2 s up to 30 s, as long as attempts keep failing without
// moving the transfer forward no more times than the caller allows, and for
// no longer than 10 minutes without progress. An attempt that gets further
// than any before it starts the count afresh.
#pragma once

#include <optional>
#include <vector>

#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

struct RetryPolicy {
    // The wait before the first, second, ... attempt in a row without
    // progress; the last one repeats.
    std::vector<DWORD> waitsMs{2000, 4000, 8000, 16000, 30000};
    // How long a run may go on failing without progress, waits included.
    DWORD giveUpAfterMs = 10 * 60 * 1000;
};

class RetryCounter {
public:
    // `retries`: how many attempts in a row may follow one that failed
    // without progress; `start`: where the transfer stands before the first.
    RetryCounter(DWORD retries, RetryPolicy policy, ULONGLONG start);

    // An attempt failed (transiently) at `now` with the transfer at `reached`.
    // The wait before the next attempt, or nothing when it is time to give up.
    std::optional<DWORD> AfterFailure(ULONGLONG reached, DWORD now);
    // The coming attempt's number in the current series, and the most a
    // series may have.
    DWORD AttemptNumber() const { return m_failuresInARow + 1; }
    DWORD AttemptsAllowed() const { return m_retries + 1; }

private:
    DWORD m_retries;
    RetryPolicy m_policy;
    ULONGLONG m_furthest;
    DWORD m_failuresInARow = 0;
    DWORD m_seriesStartTicks = 0;  // when the current series' first failure came
};

}  // namespace tarvel::transfer
