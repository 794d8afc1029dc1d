// Connecting to a host with several addresses the way RFC 8305 ("Happy
// Eyeballs Version 2") has it: the addresses in an order that alternates
// between IPv6 and IPv4, and connection attempts started one after another
// at short intervals, racing each other, so that an address that never
// answers costs a quarter of a second instead of the whole connect time-out.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "inet/socket_io.h"

namespace tarvel::inet {

// RFC 8305, section 5: the Connection Attempt Delay, how long an attempt
// has to itself before the next one starts beside it (250 ms recommended).
constexpr DWORD kConnectionAttemptDelayMs = 250;

// RFC 8305, section 4: the addresses interleaved by family, IPv6 first, then
// IPv4, then IPv6 again and so on; each family keeps the order the resolver
// gave it, and what is left of one family once the other has run out follows
// at the end. Addresses of any other family come last, in their order.
std::vector<SocketAddress> InterleaveFamilies(std::span<const SocketAddress> addresses);

// Told each address as its attempt starts.
using AttemptStarted = std::function<void(const SocketAddress&)>;

// What the race leaves the caller.
struct RaceWinner {
    UniqueFd fd;
    SocketAddress address;
};

// Connects to the first of `addresses` (in the order given) that answers.
// An attempt starts every kConnectionAttemptDelayMs while none has won, and
// at once when one fails; the first connection made wins and every other
// attempt is closed. `timeoutMs` bounds the whole race (INFINITE: none).
// 0 with `winner` set; 12017 when the cancel descriptor is signalled; 12002
// when time runs out with an attempt still pending; when every attempt
// failed, the error of the last one to fail (12029 for none at all).
DWORD RaceConnect(std::span<const SocketAddress> addresses, int cancelFd, DWORD timeoutMs, RaceWinner& winner,
                  const AttemptStarted& onAttempt = {});

}  // namespace tarvel::inet
