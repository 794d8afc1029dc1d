/*
 * Resolves a host and port to IPv4 and IPv6 socket addresses. An address literal is parsed at once
 * on the calling thread. Any other name goes to getaddrinfo on a detached thread, while the caller
 * waits on that thread's event together with the cancel descriptor and the deadline. The result
 * passes through a shared PendingLookup under its mutex, so whichever side finishes last releases
 * it.
 */
#include "inet/resolver.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "inet/cancel_event.h"
#include "inet/inet.h"

namespace tarvel::inet {
namespace {

// Appends to `out` rather than replacing it; returns 0 only when at least one IPv4 or IPv6 address
// was added, else a getaddrinfo code, EAI_NONAME when the list held neither family.
int Lookup(const std::string& host, unsigned short port, int extraFlags, std::vector<SocketAddress>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | extraFlags;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if ((rc == EAI_NONAME || rc == EAI_ADDRFAMILY) && (hints.ai_flags & AI_ADDRCONFIG)) {
        // Loopback-only machines: AI_ADDRCONFIG hides ::1 and 127.0.0.1
        // (glibc says EAI_ADDRFAMILY for a literal of the hidden family).
        hints.ai_flags &= ~AI_ADDRCONFIG;
        rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (rc != 0) return rc;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
        SocketAddress address;
        std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
        address.length = ai->ai_addrlen;
        out.push_back(address);
    }
    ::freeaddrinfo(list);
    return out.empty() ? EAI_NONAME : 0;
}

// What the helper thread hands back; shared so that a caller that gave up
// leaves it to the thread to release.
struct PendingLookup {
    std::mutex mutex;
    // Stays EAI_AGAIN until the thread stores its result; read and written only under the mutex.
    int rc = EAI_AGAIN;
    std::vector<SocketAddress> addresses;
    CancelEvent done;
};

}  // namespace

DWORD ResolveHost(const std::string& host, unsigned short port, int cancelFd, DWORD timeoutMs,
                  std::vector<SocketAddress>& addresses) {
    addresses.clear();
    if (host.empty()) return ERROR_INTERNET_NAME_NOT_RESOLVED;
    // AI_NUMERICHOST never blocks on a lookup, so literals need no thread.
    if (Lookup(host, port, AI_NUMERICHOST, addresses) == 0) return 0;
    addresses.clear();

    auto pending = std::make_shared<PendingLookup>();
    try {
        // The thread holds its own copies of the host and the shared state, so it may outlive this
        // call after a time-out or cancel.
        std::thread([pending, host, port] {
            std::vector<SocketAddress> found;
            const int rc = Lookup(host, port, 0, found);
            {
                std::lock_guard lock(pending->mutex);
                pending->rc = rc;
                pending->addresses = std::move(found);
            }
            pending->done.Signal();
        }).detach();
    } catch (const std::system_error&) {
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
    const WaitResult waited = WaitForSocket(pending->done.Fd(), POLLIN, cancelFd, Deadline(timeoutMs));
    // On time-out or cancel the thread keeps running and its result is dropped when it ends.
    if (waited != WaitResult::Ready) return ErrorFromWait(waited);
    std::lock_guard lock(pending->mutex);
    // Every lookup failure, EAI_AGAIN included, is reported as name not resolved.
    if (pending->rc != 0) return ERROR_INTERNET_NAME_NOT_RESOLVED;
    addresses = pending->addresses;
    return 0;
}

}  // namespace tarvel::inet
