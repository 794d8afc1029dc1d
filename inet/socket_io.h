// Socket operations with a time-out and a cancel descriptor watched
// alongside. Every function answers with 0 or an ERROR_INTERNET_* code:
// time-out 12002, cancelled 12017, cannot connect 12029, aborted 12030,
// reset 12031.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <span>
#include <string>

#include "inet/unique_fd.h"
#include "platform/kernel/win_types.h"

namespace tarvel::inet {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int Family() const { return storage.ss_family; }
    std::string IpText() const;  // "127.0.0.1", "::1"
    unsigned short Port() const;
    void SetPort(unsigned short port);
    bool SameHost(const SocketAddress& other) const;  // IP equal, port ignored
};

// Milliseconds left until a deadline taken from a time-out in milliseconds
// (INFINITE: no deadline).
class Deadline {
public:
    explicit Deadline(DWORD timeoutMs);
    int RemainingMs() const;  // >= 0; INT_MAX-ish for an endless wait
    bool Passed() const { return RemainingMs() == 0; }

private:
    long long m_endMs;
    bool m_endless;
};

enum class WaitResult { Ready, TimedOut, Cancelled, Failed };

// One descriptor of a wait on several.
struct WaitTarget {
    int fd = -1;       // left out when negative
    short events = 0;  // POLLIN and/or POLLOUT
    // Bytes already taken in that a poll cannot see (decrypted inside TLS,
    // or a reply buffered on this side): ready without waiting.
    bool buffered = false;
    // Set by the wait: the descriptor has an event (errors and hang-ups
    // count, the call that follows tells which), or `buffered` was set.
    bool ready = false;
};

// The most descriptors one wait takes without allocating, the cancel
// descriptor not counted; a wait on more takes its poll list from the heap.
constexpr std::size_t kMaxWaitTargets = 3;

// Waits until one of `targets` is ready, the cancel descriptor is readable
// or the deadline has passed; an interrupting signal (EINTR) does not end
// it. Ready marks every target that is ready; Cancelled wins over ready
// targets, so a stream of events cannot hide a cancel.
WaitResult WaitForAny(std::span<WaitTarget> targets, int cancelFd, const Deadline& deadline);

// Waits until `fd` has `events` (POLLIN/POLLOUT), the cancel descriptor is
// readable or the deadline has passed.
WaitResult WaitForSocket(int fd, short events, int cancelFd, const Deadline& deadline);

// Whether the cancel descriptor has been signalled (a look, no wait).
bool CancelSignalled(int cancelFd);

DWORD ErrorFromWait(WaitResult result);
DWORD ErrorFromSocketErrno(int err);

// Starts a non-blocking TCP connection to `address`: 0 with `attempt` set,
// `pending` when the connection is still on its way (writable once it has
// an outcome, which ConnectOutcome reads), else connected already.
DWORD StartConnect(const SocketAddress& address, UniqueFd& attempt, bool& pending, bool noDelay = true);

// The outcome of a started connection that poll reports writable: 0 when
// it is made, else 12002 (the peer never answered) or 12029.
DWORD ConnectOutcome(int fd);

// A non-blocking TCP connection to `address`. `noDelay` suits the control
// dialogue's short lines; data connections leave it off so bulk sends fill segments.
DWORD ConnectTcp(const SocketAddress& address, int cancelFd, DWORD timeoutMs, UniqueFd& connected, bool noDelay = true);

// TCP keep-alive (RFC 1122, 4.2.3.6: off unless the application asks, and
// then only on an idle connection). The control connection stays silent
// while a long transfer runs on the data connection; a probe after a minute
// of quiet keeps NAT and firewall state from expiring meanwhile, and a peer
// that has gone shows after kKeepAliveProbes unanswered probes.
constexpr int kKeepAliveIdleSeconds = 60;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 6;

// Turns keep-alive on for `fd` with the settings above. Without it the
// connection still works, so a refusal is not an error.
void EnableKeepAlive(int fd);

// Sends every byte, waiting for room as long as the time-out allows.
DWORD SendAll(int fd, std::span<const char> bytes, int cancelFd, DWORD timeoutMs);
DWORD SendAll(int fd, std::span<const char> bytes, int cancelFd, const Deadline& deadline);

// Receives what arrives first (at least one byte, or 0 at the peer's end).
DWORD ReceiveSome(int fd, std::span<char> buffer, int cancelFd, DWORD timeoutMs, std::size_t& received);
DWORD ReceiveSome(int fd, std::span<char> buffer, int cancelFd, const Deadline& deadline, std::size_t& received);

// Receives exactly buffer.size() bytes and never more, so what follows stays
// in the socket. The peer's end before that is 12030. Cancel and deadline are
// looked at before every read: a peer that trickles bytes cannot hold the call.
DWORD ReceiveExact(int fd, std::span<char> buffer, int cancelFd, const Deadline& deadline);

SocketAddress PeerAddress(int fd);
SocketAddress LocalAddress(int fd);

}  // namespace tarvel::inet
