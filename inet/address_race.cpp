#include "inet/address_race.h"

#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cstddef>

#include "inet/inet.h"

namespace tarvel::inet {
namespace {

// One connection on its way.
struct Attempt {
    UniqueFd fd;
    std::size_t index = 0;  // into the race's addresses
};

// One race, from the first attempt to the winner or the end.
class Race {
public:
    Race(std::span<const SocketAddress> addresses, int cancelFd, DWORD timeoutMs, const AttemptStarted& onAttempt)
        : m_addresses(addresses), m_cancelFd(cancelFd), m_overall(timeoutMs), m_onAttempt(onAttempt) {}

    DWORD Run(RaceWinner& winner) {
        for (;;) {
            while (AttemptDue()) {
                if (StartNext(winner)) return 0;
            }
            if (m_pending.empty()) return m_lastError;
            bool won = false;
            if (const DWORD error = WaitForOutcomes(winner, won)) return error;
            if (won) return 0;
        }
    }

private:
    bool MoreAddresses() const { return m_next < m_addresses.size(); }

    // The first attempt starts whatever the time-out; the next when the one
    // before has had its delay, or has failed, or none is pending.
    bool AttemptDue() const {
        if (!MoreAddresses()) return false;
        if (m_next > 0 && m_overall.Passed()) return false;
        return m_pending.empty() || m_nextAttempt.Passed();
    }

    // Starts the attempt on the next address; true when it connected at once.
    bool StartNext(RaceWinner& winner) {
        const std::size_t index = m_next++;
        if (m_onAttempt) m_onAttempt(m_addresses[index]);
        Attempt attempt{UniqueFd(), index};
        bool pending = false;
        if (const DWORD error = StartConnect(m_addresses[index], attempt.fd, pending)) {
            Failed(error);
            return false;
        }
        if (!pending) {
            Win(std::move(attempt), winner);
            return true;
        }
        m_pending.push_back(std::move(attempt));
        m_nextAttempt = Deadline(kConnectionAttemptDelayMs);
        return false;
    }

    // A failed attempt hands its turn on at once (RFC 8305, section 5).
    void Failed(DWORD error) {
        m_lastError = error;
        m_nextAttempt = Deadline(0);
    }

    void Win(Attempt attempt, RaceWinner& winner) {
        winner.fd = std::move(attempt.fd);
        winner.address = m_addresses[attempt.index];
    }

    // Until the next attempt is due, or the end of the race when none is left.
    Deadline WaitDeadline() const {
        if (!MoreAddresses()) return m_overall;
        return Deadline(static_cast<DWORD>(std::min(m_overall.RemainingMs(), m_nextAttempt.RemainingMs())));
    }

    // Waits on every pending attempt at once and takes their outcomes: the
    // first made wins (`won`); the failed ones drop out.
    DWORD WaitForOutcomes(RaceWinner& winner, bool& won) {
        std::vector<WaitTarget> targets;
        targets.reserve(m_pending.size());
        for (const Attempt& attempt : m_pending) targets.push_back({attempt.fd.Get(), POLLOUT});
        const WaitResult waited = WaitForAny(targets, m_cancelFd, WaitDeadline());
        if (waited == WaitResult::TimedOut) return m_overall.Passed() ? ERROR_INTERNET_TIMEOUT : 0;
        if (waited != WaitResult::Ready) return ErrorFromWait(waited);
        // Backwards, so that dropping one leaves the indexes still to come.
        for (std::size_t i = targets.size(); i-- > 0;) {
            if (!targets[i].ready) continue;
            if (const DWORD error = ConnectOutcome(targets[i].fd)) {
                Failed(error);
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            Win(std::move(m_pending[i]), winner);
            won = true;
            return 0;
        }
        return 0;
    }

    std::span<const SocketAddress> m_addresses;
    int m_cancelFd;
    Deadline m_overall;
    const AttemptStarted& m_onAttempt;
    std::size_t m_next = 0;
    std::vector<Attempt> m_pending;  // closed with the race, all but the winner
    Deadline m_nextAttempt{0};
    DWORD m_lastError = ERROR_INTERNET_CANNOT_CONNECT;
};

}  // namespace

std::vector<SocketAddress> InterleaveFamilies(std::span<const SocketAddress> addresses) {
    std::vector<SocketAddress> v6;
    std::vector<SocketAddress> v4;
    std::vector<SocketAddress> others;
    for (const SocketAddress& address : addresses) {
        if (address.Family() == AF_INET6)
            v6.push_back(address);
        else if (address.Family() == AF_INET)
            v4.push_back(address);
        else
            others.push_back(address);
    }
    std::vector<SocketAddress> ordered;
    ordered.reserve(addresses.size());
    for (std::size_t i = 0; i < std::max(v6.size(), v4.size()); ++i) {
        if (i < v6.size()) ordered.push_back(v6[i]);
        if (i < v4.size()) ordered.push_back(v4[i]);
    }
    ordered.insert(ordered.end(), others.begin(), others.end());
    return ordered;
}

DWORD RaceConnect(std::span<const SocketAddress> addresses, int cancelFd, DWORD timeoutMs, RaceWinner& winner,
                  const AttemptStarted& onAttempt) {
    return Race(addresses, cancelFd, timeoutMs, onAttempt).Run(winner);
}

}  // namespace tarvel::inet
