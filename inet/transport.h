// One connected socket, plain or carrying TLS, with the waits of the
// library: every operation ends at its deadline and at the cancel
// descriptor, and none blocks inside OpenSSL (the socket is non-blocking;
// a TLS operation that needs the socket readable or writable waits for that
// direction together with the cancel descriptor). A plain transport reads
// and writes the socket exactly as the socket functions do.
#pragma once

#include <openssl/ssl.h>
#include <poll.h>

#include <cstddef>
#include <memory>
#include <span>

#include "inet/socket_io.h"
#include "inet/tls_context.h"
#include "inet/unique_fd.h"

namespace tarvel::inet {

class Transport {
public:
    Transport() = default;
    explicit Transport(UniqueFd fd) : m_fd(std::move(fd)) {}

    int Fd() const { return m_fd.Get(); }
    bool Valid() const { return m_fd.Valid(); }
    bool Secure() const { return m_ssl != nullptr; }
    // Drops the connection at once (no close_notify).
    void Reset();

    // The TLS client handshake on the connected socket. `keepSessions`: the
    // sessions this connection receives are the ones later connections offer
    // (the control connection); otherwise the kept session is offered here.
    // The certificate's errors come back as their own numbers, anything else
    // that ends the handshake as ERROR_INTERNET_SECURITY_CHANNEL_ERROR; with
    // either, OpenSSL's reason is this thread's error detail (error_detail.h).
    DWORD StartTls(TlsContext& context, bool keepSessions, int cancelFd, DWORD timeoutMs);

    // Sends every byte.
    DWORD Send(std::span<const char> bytes, int cancelFd, DWORD timeoutMs);
    // Receives what arrives first (at least one byte, or 0 at the peer's end).
    DWORD Receive(std::span<char> buffer, int cancelFd, DWORD timeoutMs, std::size_t& received);
    // Takes what can be had without waiting: `received` bytes, or `ended` at
    // the peer's end, or neither when nothing is there yet. Over TLS it takes
    // record after record until the buffer is full or the socket has no more;
    // an end or failure met after some bytes comes with the next call.
    DWORD TryReceive(std::span<char> buffer, std::size_t& received, bool& ended);
    // Whether the next TryReceive has something without the socket: bytes
    // received and read ahead inside TLS, which do not make the socket
    // readable, or an end or failure held back for it. Not the tail of a
    // record whose rest the socket has yet to bring.
    bool HasBuffered() const;
    // What to poll the socket for before the next TryReceive.
    short WaitEvents() const { return m_readWantsWrite ? POLLOUT : POLLIN; }

    // The end of this side's data: close_notify (TLS), then the TCP end.
    // ERROR_INTERNET_CONNECTION_RESET when the peer has already reset it.
    DWORD EndOutput(int cancelFd, DWORD timeoutMs);
    // Sends `bytes` only if the socket takes them at once (a courtesy).
    void SendNow(std::span<const char> bytes);
    // Ends the connection both ways without waiting.
    void Shutdown();

private:
    struct SslFree {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };
    enum class Outcome { Done, WantRead, WantWrite, Closed, Failed };
    // What an SSL call's result means; `error` is set for Failed.
    Outcome Classify(int result, int savedErrno, DWORD& error);
    // Waits as an SSL call asked; an error number when the wait did not end ready.
    DWORD WaitFor(Outcome outcome, int cancelFd, const Deadline& deadline) const;
    DWORD TryReceiveTls(std::span<char> buffer, std::size_t& received, bool& ended);
    // Sends the records the socket BIO has gathered, waiting for room.
    DWORD FlushTls(int cancelFd, const Deadline& deadline);
    // Sends what the socket takes of them at once (records OpenSSL wrote on
    // its own, an answer to the peer's close_notify): a courtesy.
    void FlushTlsNow();
    // The peer's close_notify is answered with ours (one try, no waiting).
    void AnswerCloseNotify();

    UniqueFd m_fd;
    std::unique_ptr<SSL, SslFree> m_ssl;
    bool m_failed = false;          // a fatal TLS error: no close_notify any more
    bool m_readWantsWrite = false;  // the last TLS read waits for room to write
    bool m_readDrained = false;     // the last TLS read stopped at a socket with nothing more
    bool m_peerEnded = false;       // TLS: the peer's end came after bytes the caller had yet to take
    DWORD m_heldError = 0;          // TLS: a failure that came after bytes the caller had yet to take
};

}  // namespace tarvel::inet
