/*
 * Implements the custom OpenSSL socket BIO. A BIO_METHOD, built once, holds callbacks that keep
 * one SocketBioState per BIO: the state is created at BIO_new and deleted at BIO_free, and the
 * descriptor is never closed. Writes append records to a gathering buffer. The gathered bytes
 * reach the socket only when a new record would push the buffer past kSocketBioCoalesceBytes, or
 * at BIO_CTRL_FLUSH. Reads fill a read-ahead buffer with one non-blocking recv and serve OpenSSL's
 * small reads from it. A full or empty socket is reported through OpenSSL's retry flags, so the
 * caller polls and calls again.
 */
#include "inet/tls_socket_bio.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace tarvel::inet {
namespace {

// The BIO's own data: the socket, the bytes read ahead and not yet taken,
// and the records not yet sent.
struct SocketBioState {
    // Stays -1 until NewSocketBio stores the caller's descriptor, after BIO_new has already run
    // CreateSocket.
    int fd = -1;
    // Allocated on the first read only, so a BIO that only ever writes never holds this buffer.
    std::unique_ptr<char[]> readAhead;
    // readBegin..readEnd is the unread part of readAhead; equal values mean it is spent and the
    // next read goes to the socket.
    std::size_t readBegin = 0;
    std::size_t readEnd = 0;
    // Never grows above kSocketBioCoalesceBytes: WriteSocket drains it before it would overflow,
    // and it sends writes that large straight to the socket.
    std::vector<char> gathered;
};

SocketBioState& StateOf(BIO* bio) { return *static_cast<SocketBioState*>(BIO_get_data(bio)); }

// EINTR counts as would-block, so OpenSSL is told to retry rather than fail.
bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

ssize_t SendSome(int fd, const char* data, std::size_t length) {
    // MSG_DONTWAIT keeps the call from blocking whatever mode the descriptor is in.
    return ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

enum class Drained { All, SocketFull, Failed };

// Sends what is gathered until the socket takes no more; errno tells a failure.
Drained SendGathered(SocketBioState& state) {
    std::size_t sent = 0;
    Drained outcome = Drained::All;
    while (sent < state.gathered.size()) {
        const ssize_t now = SendSome(state.fd, state.gathered.data() + sent, state.gathered.size() - sent);
        if (now > 0) {
            sent += static_cast<std::size_t>(now);
            continue;
        }
        // Only a negative result with a would-block errno means the socket is full; a zero return
        // or any other error is Failed, and errno is left for the caller.
        outcome = now < 0 && WouldBlock(errno) ? Drained::SocketFull : Drained::Failed;
        break;
    }
    // Only the sent prefix is removed, so after SocketFull the rest stays in order for the next
    // flush.
    state.gathered.erase(state.gathered.begin(), state.gathered.begin() + static_cast<std::ptrdiff_t>(sent));
    return outcome;
}

int WriteSocket(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    SocketBioState& state = StateOf(bio);
    const auto count = static_cast<std::size_t>(length);
    // Example with the 256 KiB limit: 200 KiB gathered plus a 16 KiB record stays under the limit
    // and is appended; 250 KiB plus 16 KiB drains the gathered bytes first.
    if (state.gathered.size() + count > kSocketBioCoalesceBytes) {
        const Drained drained = SendGathered(state);
        if (drained == Drained::Failed) return -1;
        // A partial drain leaves the new record out and asks OpenSSL to retry the same write
        // later, which keeps the records in order.
        if (!state.gathered.empty()) {
            BIO_set_retry_write(bio);
            return -1;
        }
    }
    if (count >= kSocketBioCoalesceBytes) {
        // Nothing gathered and more than a gathering's worth: straight out.
        const ssize_t sent = SendSome(state.fd, data, count);
        // Returns the number sent, possibly fewer than count; a would-block failure returns -1
        // with the retry flag set.
        if (sent < 0 && WouldBlock(errno)) BIO_set_retry_write(bio);
        return static_cast<int>(sent);
    }
    if (state.gathered.capacity() < kSocketBioCoalesceBytes) state.gathered.reserve(kSocketBioCoalesceBytes);
    state.gathered.insert(state.gathered.end(), data, data + count);
    return length;
}

int ReadSocket(BIO* bio, char* out, int length) {
    BIO_clear_retry_flags(bio);
    SocketBioState& state = StateOf(bio);
    // The socket is read only when nothing is left ahead, so bytes already read ahead are always
    // handed out first.
    if (state.readBegin == state.readEnd) {
        if (!state.readAhead) state.readAhead = std::make_unique_for_overwrite<char[]>(kSocketBioReadAheadBytes);
        state.readBegin = state.readEnd = 0;
        const ssize_t got = ::recv(state.fd, state.readAhead.get(), kSocketBioReadAheadBytes, MSG_DONTWAIT);
        if (got <= 0) {
            if (got < 0 && WouldBlock(errno)) BIO_set_retry_read(bio);
            // A result of 0 is the peer's end and sets no retry flag; -1 is a failure, or an empty
            // socket when the retry flag is set.
            return static_cast<int>(got);
        }
        state.readEnd = static_cast<std::size_t>(got);
    }
    // Example: with 20 KiB read ahead and a 5-byte header request, this gives 5 and leaves
    // readBegin at 5; the body request then takes the bytes that follow.
    const std::size_t count = std::min(static_cast<std::size_t>(length), state.readEnd - state.readBegin);
    std::memcpy(out, state.readAhead.get() + state.readBegin, count);
    state.readBegin += count;
    return static_cast<int>(count);
}

long Flush(BIO* bio) {
    BIO_clear_retry_flags(bio);
    switch (SendGathered(StateOf(bio))) {
    case Drained::All: return 1;
    case Drained::SocketFull: BIO_set_retry_write(bio); return 0;
    case Drained::Failed: break;
    }
    return -1;
}

long ControlSocket(BIO* bio, int command, long /*number*/, void* /*pointer*/) {
    switch (command) {
    case BIO_CTRL_FLUSH: return Flush(bio);
    // BIO_pending counts the read-ahead bytes, which a poll on the socket cannot see.
    case BIO_CTRL_PENDING: return static_cast<long>(StateOf(bio).readEnd - StateOf(bio).readBegin);
    case BIO_CTRL_WPENDING: return static_cast<long>(StateOf(bio).gathered.size());
    default: return 0;  // nothing else is offered
    }
}

int CreateSocket(BIO* bio) {
    // Allocated with nothrow, so a failed allocation makes BIO_new fail instead of throwing
    // through OpenSSL's C code.
    auto* state = new (std::nothrow) SocketBioState;
    if (state == nullptr) return 0;
    BIO_set_data(bio, state);
    BIO_set_init(bio, 1);
    return 1;
}

int DestroySocket(BIO* bio) {
    delete static_cast<SocketBioState*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

const BIO_METHOD* SocketMethod() {
    // Built once by the static initialiser; if BIO_meth_new fails, the null is kept and every
    // later call also gets null.
    static const BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tarvel socket");
        if (made == nullptr) return static_cast<BIO_METHOD*>(nullptr);
        BIO_meth_set_write(made, &WriteSocket);
        BIO_meth_set_read(made, &ReadSocket);
        BIO_meth_set_ctrl(made, &ControlSocket);
        BIO_meth_set_create(made, &CreateSocket);
        BIO_meth_set_destroy(made, &DestroySocket);
        return made;
    }();
    return method;
}

}  // namespace

BIO* NewSocketBio(int fd) {
    const BIO_METHOD* method = SocketMethod();
    if (method == nullptr) return nullptr;
    BIO* bio = BIO_new(method);
    if (bio != nullptr) StateOf(bio).fd = fd;
    return bio;
}

}  // namespace tarvel::inet
