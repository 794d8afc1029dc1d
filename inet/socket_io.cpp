/*
 * Implements the socket helpers declared in the header as non-blocking calls that, on EAGAIN or
 * EINPROGRESS, wait in PollTargets and retry. PollTargets watches the cancel descriptor and a
 * Deadline on the steady clock. Connect, send and receive all reach that wait through
 * WaitForSocket. Their outcomes become ERROR_INTERNET_* codes through ErrorFromWait and
 * ErrorFromSocketErrno. SocketAddress reads and writes its sockaddr_storage as sockaddr_in or
 * sockaddr_in6 according to the stored family.
 */
#include "inet/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "inet/inet.h"

namespace tarvel::inet {
namespace {

// The steady clock is used so that a change of the wall clock cannot shorten or stretch a
// deadline.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string SocketAddress::IpText() const {
    // Zero-filled, so an address of any other family, or a cleared one, comes back as an empty
    // string.
    char text[INET6_ADDRSTRLEN] = {};
    if (Family() == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (Family() == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    return text;
}

unsigned short SocketAddress::Port() const {
    if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    // Port 0 stands for an address of neither family.
    return 0;
}

// For any other family the port is left as it is.
void SocketAddress::SetPort(unsigned short port) {
    if (Family() == AF_INET) reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
    if (Family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
}

bool SocketAddress::SameHost(const SocketAddress& other) const {
    if (Family() != other.Family()) return false;
    if (Family() == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&other.storage)->sin_addr.s_addr;
    }
    if (Family() == AF_INET6) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(&other.storage)->sin6_addr, sizeof(in6_addr)) == 0;
    }
    // An address of an unknown family never matches, not even itself.
    return false;
}

// The end is computed even for INFINITE; m_endless makes RemainingMs ignore it. Example: timeoutMs
// 5000 taken at NowMs 1000 gives m_endMs 6000, so RemainingMs at 5500 is 500.
Deadline::Deadline(DWORD timeoutMs)
    : m_endMs(NowMs() + static_cast<long long>(timeoutMs)), m_endless(timeoutMs == INFINITE) {}

int Deadline::RemainingMs() const {
    if (m_endless) return INT_MAX;
    const long long left = m_endMs - NowMs();
    if (left <= 0) return 0;
    // poll takes an int time-out, so longer waits are clamped to INT_MAX.
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

namespace {

// The wait itself, on `fds` (one more than `targets`, for the cancel
// descriptor) that the caller provides.
WaitResult PollTargets(std::span<WaitTarget> targets, std::span<pollfd> fds, int cancelFd, const Deadline& deadline) {
    // One buffered target makes the poll time-out 0: it is ready at once, and the poll still
    // gathers events of the other targets and the cancel descriptor.
    bool anyBuffered = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // poll passes over negative descriptors.
        fds[i] = {targets[i].fd, targets[i].events, 0};
        anyBuffered = anyBuffered || (targets[i].fd >= 0 && targets[i].buffered);
    }
    // The cancel entry comes last, so `fds` must hold targets.size() + 1 entries. A negative
    // cancelFd is passed over by poll, so nothing can cancel the wait.
    pollfd& cancel = fds[targets.size()];
    cancel = {cancelFd, POLLIN, 0};
    for (;;) {
        // The remaining time is taken anew on each pass, so EINTR retries do not extend the
        // deadline.
        const int ready = ::poll(fds.data(), fds.size(), anyBuffered ? 0 : deadline.RemainingMs());
        if (ready < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        // The cancel is checked before any target, so it wins even when targets are ready too.
        if (cancel.revents & POLLIN) return WaitResult::Cancelled;
        bool anyReady = false;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            WaitTarget& target = targets[i];
            // Every target's `ready` is rewritten on each pass. A negative fd is never ready, even
            // when marked buffered.
            target.ready = target.fd >= 0 && (fds[i].revents != 0 || target.buffered);
            anyReady = anyReady || target.ready;
        }
        if (anyReady) return WaitResult::Ready;
        // When nothing is ready and the deadline still lies ahead, the loop polls again with the
        // time left.
        if (deadline.Passed()) return WaitResult::TimedOut;
    }
}

}  // namespace

WaitResult WaitForAny(std::span<WaitTarget> targets, int cancelFd, const Deadline& deadline) {
    // Up to kMaxWaitTargets (3) targets use a stack array, trimmed by first() so that poll sees
    // only the entries in use.
    if (targets.size() <= kMaxWaitTargets) {
        std::array<pollfd, kMaxWaitTargets + 1> fds{};
        return PollTargets(targets, std::span(fds).first(targets.size() + 1), cancelFd, deadline);
    }
    std::vector<pollfd> fds(targets.size() + 1);
    return PollTargets(targets, fds, cancelFd, deadline);
}

WaitResult WaitForSocket(int fd, short events, int cancelFd, const Deadline& deadline) {
    WaitTarget target{fd, events};
    return WaitForAny(std::span(&target, 1), cancelFd, deadline);
}

bool CancelSignalled(int cancelFd) {
    if (cancelFd < 0) return false;
    pollfd cancel{cancelFd, POLLIN, 0};
    // A zero time-out look. poll reads nothing from the descriptor, so it stays signalled for
    // later waits.
    return ::poll(&cancel, 1, 0) > 0 && (cancel.revents & POLLIN);
}

DWORD ErrorFromWait(WaitResult result) {
    switch (result) {
    case WaitResult::Ready: return 0;
    case WaitResult::TimedOut: return ERROR_INTERNET_TIMEOUT;
    case WaitResult::Cancelled: return ERROR_INTERNET_OPERATION_CANCELLED;
    // Failed, like any value outside the enum, falls through to the internal error.
    case WaitResult::Failed: break;
    }
    return ERROR_INTERNET_INTERNAL_ERROR;
}

DWORD ErrorFromSocketErrno(int err) {
    switch (err) {
    case ECONNRESET: return ERROR_INTERNET_CONNECTION_RESET;
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT: return ERROR_INTERNET_CANNOT_CONNECT;
    case ETIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    // Every other errno, EPIPE included, counts as an aborted connection.
    default: return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

DWORD StartConnect(const SocketAddress& address, UniqueFd& attempt, bool& pending, bool noDelay) {
    // Cleared first, so it is false on every failure return.
    pending = false;
    // Non-blocking, so connect reports EINPROGRESS instead of waiting.
    UniqueFd fd(::socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!fd.Valid()) return ERROR_INTERNET_CANNOT_CONNECT;
    if (noDelay) {
        const int one = 1;
        ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        // EINPROGRESS is the usual outcome on a non-blocking socket; any other failure returns
        // with `attempt` untouched.
        if (errno != EINPROGRESS) return ERROR_INTERNET_CANNOT_CONNECT;
        pending = true;
    }
    attempt = std::move(fd);
    return 0;
}

DWORD ConnectOutcome(int fd) {
    int err = 0;
    socklen_t length = sizeof err;
    // SO_ERROR holds the outcome of the asynchronous connect once poll reports the socket
    // writable.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0) return ERROR_INTERNET_CANNOT_CONNECT;
    if (err == 0) return 0;
    return err == ETIMEDOUT ? ERROR_INTERNET_TIMEOUT : ERROR_INTERNET_CANNOT_CONNECT;
}

DWORD ConnectTcp(const SocketAddress& address, int cancelFd, DWORD timeoutMs, UniqueFd& connected, bool noDelay) {
    UniqueFd fd;
    bool pending = false;
    if (const DWORD error = StartConnect(address, fd, pending, noDelay)) return error;
    if (pending) {
        // The time-out is counted from here, after the socket has been created.
        const WaitResult waited = WaitForSocket(fd.Get(), POLLOUT, cancelFd, Deadline(timeoutMs));
        if (waited != WaitResult::Ready) return ErrorFromWait(waited);
        if (const DWORD error = ConnectOutcome(fd.Get())) return error;
    }
    // `connected` is set only on success.
    connected = std::move(fd);
    return 0;
}

void EnableKeepAlive(int fd) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds, sizeof kKeepAliveIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds, sizeof kKeepAliveIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
}

DWORD SendAll(int fd, std::span<const char> bytes, int cancelFd, DWORD timeoutMs) {
    return SendAll(fd, bytes, cancelFd, Deadline(timeoutMs));
}

DWORD SendAll(int fd, std::span<const char> bytes, int cancelFd, const Deadline& deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE, and
        // MSG_DONTWAIT keeps the call from blocking.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const WaitResult waited = WaitForSocket(fd, POLLOUT, cancelFd, deadline);
            if (waited != WaitResult::Ready) return ErrorFromWait(waited);
            continue;
        }
        // A send that returns 0 is treated as EPIPE, which maps to aborted.
        return ErrorFromSocketErrno(sent < 0 ? errno : EPIPE);
    }
    return 0;
}

DWORD ReceiveSome(int fd, std::span<char> buffer, int cancelFd, DWORD timeoutMs, std::size_t& received) {
    return ReceiveSome(fd, buffer, cancelFd, Deadline(timeoutMs), received);
}

// One deadline covers every wait in the loop, so repeated EAGAIN results cannot extend the call.
DWORD ReceiveSome(int fd, std::span<char> buffer, int cancelFd, const Deadline& deadline, std::size_t& received) {
    received = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        // A return of 0 means the peer has closed; it comes back as success with `received` 0.
        if (got >= 0) {
            received = static_cast<std::size_t>(got);
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return ErrorFromSocketErrno(errno);
        const WaitResult waited = WaitForSocket(fd, POLLIN, cancelFd, deadline);
        if (waited != WaitResult::Ready) return ErrorFromWait(waited);
    }
}

DWORD ReceiveExact(int fd, std::span<char> buffer, int cancelFd, const Deadline& deadline) {
    while (!buffer.empty()) {
        if (CancelSignalled(cancelFd)) return ERROR_INTERNET_OPERATION_CANCELLED;
        if (deadline.Passed()) return ERROR_INTERNET_TIMEOUT;
        std::size_t received = 0;
        if (const DWORD error = ReceiveSome(fd, buffer, cancelFd, deadline, received)) return error;
        // The peer closing before the buffer is full is an abort, not a short success.
        if (received == 0) return ERROR_INTERNET_CONNECTION_ABORTED;
        buffer = buffer.subspan(received);
    }
    return 0;
}

SocketAddress PeerAddress(int fd) {
    SocketAddress address;
    address.length = sizeof address.storage;
    // When getpeername fails, the address is cleared: family 0, so IpText is empty and Port is 0.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0) address = {};
    return address;
}

SocketAddress LocalAddress(int fd) {
    SocketAddress address;
    address.length = sizeof address.storage;
    // A failed getsockname likewise yields a cleared address.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0) address = {};
    return address;
}

}  // namespace tarvel::inet
