#include "inet/transport.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <utility>

#include "inet/error_detail.h"
#include "inet/inet.h"
#include "inet/tls_socket_bio.h"

namespace tarvel::inet {

void Transport::Reset() {
    m_ssl.reset();
    m_fd.Reset();
    m_failed = false;
    m_readWantsWrite = false;
    m_readDrained = false;
    m_peerEnded = false;
    m_heldError = 0;
}

Transport::Outcome Transport::Classify(int result, int savedErrno, DWORD& error) {
    switch (SSL_get_error(m_ssl.get(), result)) {
    case SSL_ERROR_NONE: return Outcome::Done;
    case SSL_ERROR_WANT_READ: return Outcome::WantRead;
    case SSL_ERROR_WANT_WRITE: return Outcome::WantWrite;
    case SSL_ERROR_ZERO_RETURN: return Outcome::Closed;
    case SSL_ERROR_SYSCALL:
        ERR_clear_error();
        m_failed = true;
        error = savedErrno != 0 ? ErrorFromSocketErrno(savedErrno) : ERROR_INTERNET_CONNECTION_ABORTED;
        return Outcome::Failed;
    default:
        // A channel that breaks mid-way (a bad record, a fatal alert) tells why.
        if (const std::string reason = QueuedErrorReason(); !reason.empty()) {
            SetErrorDetail(ERROR_INTERNET_SECURITY_CHANNEL_ERROR, reason);
        }
        ERR_clear_error();
        m_failed = true;
        error = ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        return Outcome::Failed;
    }
}

DWORD Transport::WaitFor(Outcome outcome, int cancelFd, const Deadline& deadline) const {
    // Checked on every pass: a peer that keeps sending records with nothing
    // for the caller in them must not hold the call past its deadline or cancel.
    if (CancelSignalled(cancelFd)) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (deadline.RemainingMs() == 0) return ERROR_INTERNET_TIMEOUT;
    const WaitResult waited =
        WaitForSocket(m_fd.Get(), outcome == Outcome::WantWrite ? POLLOUT : POLLIN, cancelFd, deadline);
    return ErrorFromWait(waited);
}

DWORD Transport::StartTls(TlsContext& context, bool keepSessions, int cancelFd, DWORD timeoutMs) {
    m_ssl.reset(context.NewConnection());
    BIO* const bio = m_ssl ? NewSocketBio(m_fd.Get()) : nullptr;
    if (bio == nullptr) {
        if (const std::string reason = QueuedErrorReason(); !reason.empty()) {
            SetErrorDetail(ERROR_INTERNET_SECURITY_CHANNEL_ERROR, reason);
        }
        ERR_clear_error();
        m_failed = true;
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    }
    SSL_set_bio(m_ssl.get(), bio, bio);  // one reference, owned by the connection from here
    if (keepSessions) {
        context.SetSessionSource(m_ssl.get());
    } else {
        context.OfferSession(m_ssl.get());
    }
    const Deadline deadline(timeoutMs);
    for (;;) {
        ERR_clear_error();
        errno = 0;  // the socket's end shows as SSL_ERROR_SYSCALL with errno still 0
        const int result = SSL_connect(m_ssl.get());
        const int savedErrno = errno;
        if (result == 1) {
            // The handshake's last flight may still wait in the socket BIO.
            const DWORD error = FlushTls(cancelFd, deadline);
            m_failed = error != 0;
            return error;
        }
        const int kind = SSL_get_error(m_ssl.get(), result);
        if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
            const Outcome want = kind == SSL_ERROR_WANT_WRITE ? Outcome::WantWrite : Outcome::WantRead;
            if (const DWORD error = WaitFor(want, cancelFd, deadline)) {
                m_failed = true;
                return error;
            }
            continue;
        }
        // The reason in OpenSSL's words goes with the code, read before the queue is cleared.
        const DWORD error = HandshakeError(m_ssl.get());
        SetErrorDetail(error, HandshakeFailureReason(m_ssl.get(), kind == SSL_ERROR_SYSCALL ? savedErrno : 0));
        ERR_clear_error();
        m_failed = true;
        return error;
    }
}

DWORD Transport::Send(std::span<const char> bytes, int cancelFd, DWORD timeoutMs) {
    // Failed first: a connection whose TLS never started must not carry data in clear.
    if (m_failed) return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    if (!m_ssl) return SendAll(m_fd.Get(), bytes, cancelFd, timeoutMs);
    const Deadline deadline(timeoutMs);
    while (!bytes.empty()) {
        ERR_clear_error();
        std::size_t written = 0;
        const int result = SSL_write_ex(m_ssl.get(), bytes.data(), bytes.size(), &written);
        const int savedErrno = errno;
        if (result == 1) {
            bytes = bytes.subspan(written);
            continue;
        }
        DWORD error = 0;
        switch (const Outcome outcome = Classify(result, savedErrno, error)) {
        case Outcome::WantRead:
        case Outcome::WantWrite:
            if (const DWORD waitError = WaitFor(outcome, cancelFd, deadline)) return waitError;
            break;
        case Outcome::Closed: return ERROR_INTERNET_CONNECTION_ABORTED;
        case Outcome::Done: break;
        case Outcome::Failed: return error;
        }
    }
    return FlushTls(cancelFd, deadline);
}

DWORD Transport::FlushTls(int cancelFd, const Deadline& deadline) {
    BIO* const socket = SSL_get_wbio(m_ssl.get());
    for (;;) {
        errno = 0;
        if (BIO_flush(socket) > 0) return 0;
        const int savedErrno = errno;
        if (!BIO_should_retry(socket)) {
            m_failed = true;
            return savedErrno != 0 ? ErrorFromSocketErrno(savedErrno) : ERROR_INTERNET_CONNECTION_ABORTED;
        }
        if (const DWORD error = WaitFor(Outcome::WantWrite, cancelFd, deadline)) return error;
    }
}

void Transport::FlushTlsNow() {
    BIO* const socket = SSL_get_wbio(m_ssl.get());
    if (BIO_wpending(socket) > 0) BIO_flush(socket);
}

DWORD Transport::Receive(std::span<char> buffer, int cancelFd, DWORD timeoutMs, std::size_t& received) {
    // A TLS failure held back for this call is reported by TryReceive.
    if (!m_ssl && !m_failed) return ReceiveSome(m_fd.Get(), buffer, cancelFd, timeoutMs, received);
    received = 0;
    const Deadline deadline(timeoutMs);
    for (;;) {
        bool ended = false;
        if (const DWORD error = TryReceive(buffer, received, ended)) return error;
        if (received > 0 || ended) return 0;
        const Outcome want = m_readWantsWrite ? Outcome::WantWrite : Outcome::WantRead;
        if (const DWORD error = WaitFor(want, cancelFd, deadline)) return error;
    }
}

DWORD Transport::TryReceive(std::span<char> buffer, std::size_t& received, bool& ended) {
    received = 0;
    ended = false;
    if (m_heldError != 0) return std::exchange(m_heldError, 0);
    if (m_peerEnded) {
        ended = true;
        return 0;
    }
    if (m_failed) return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    if (m_ssl) return TryReceiveTls(buffer, received, ended);
    const ssize_t got = ::recv(m_fd.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got > 0) {
        received = static_cast<std::size_t>(got);
        return 0;
    }
    if (got == 0) {
        ended = true;
        return 0;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return ErrorFromSocketErrno(errno);
}

DWORD Transport::TryReceiveTls(std::span<char> buffer, std::size_t& received, bool& ended) {
    m_readWantsWrite = false;
    m_readDrained = false;
    // One SSL_read gives one record (16 KiB at most); the records read ahead
    // are taken too, and the socket asked again, until it has nothing more.
    while (received < buffer.size()) {
        ERR_clear_error();
        errno = 0;
        std::size_t got = 0;
        const int result = SSL_read_ex(m_ssl.get(), buffer.data() + received, buffer.size() - received, &got);
        const int savedErrno = errno;
        DWORD error = 0;
        const Outcome outcome = result == 1 ? Outcome::Done : Classify(result, savedErrno, error);
        // A read may have written (an answer to the peer's key update). Only
        // after Classify: a flush clears the retry flags SSL_get_error reads.
        FlushTlsNow();
        if (result == 1) {
            received += got;
            continue;
        }
        switch (outcome) {
        case Outcome::Done:
        case Outcome::WantRead: m_readDrained = true; return 0;
        case Outcome::WantWrite:
            m_readWantsWrite = true;
            m_readDrained = true;
            return 0;
        case Outcome::Closed:
            AnswerCloseNotify();
            m_peerEnded = received > 0;
            ended = received == 0;
            return 0;
        case Outcome::Failed:
            if (received == 0) return error;
            m_heldError = error;
            return 0;
        }
    }
    return 0;
}

void Transport::AnswerCloseNotify() {
    // Servers that sent their close_notify wait for ours.
    ERR_clear_error();
    SSL_shutdown(m_ssl.get());
    ERR_clear_error();
    FlushTlsNow();
}

bool Transport::HasBuffered() const {
    if (m_heldError != 0 || m_peerEnded) return true;
    if (!m_ssl) return false;
    // After a read that drained the socket, what OpenSSL holds is part of a
    // record: only the socket can complete it, so the socket is waited for.
    if (SSL_pending(m_ssl.get()) > 0) return true;
    return !m_readDrained && (SSL_has_pending(m_ssl.get()) == 1 || BIO_pending(SSL_get_rbio(m_ssl.get())) > 0);
}

DWORD Transport::EndOutput(int cancelFd, DWORD timeoutMs) {
    if (m_ssl && !m_failed) {
        const Deadline deadline(timeoutMs);
        for (;;) {
            ERR_clear_error();
            const int result = SSL_shutdown(m_ssl.get());
            const int savedErrno = errno;
            // 0: our close_notify is written; the peer's is not waited for.
            if (result >= 0) {
                if (const DWORD error = FlushTls(cancelFd, deadline)) {
                    return error == ERROR_INTERNET_CONNECTION_ABORTED ? ERROR_INTERNET_CONNECTION_RESET : error;
                }
                break;
            }
            DWORD error = 0;
            const Outcome outcome = Classify(result, savedErrno, error);
            if (outcome == Outcome::WantWrite) {
                if (const DWORD waitError = WaitFor(outcome, cancelFd, deadline)) return waitError;
                continue;
            }
            // A peer that has gone away cannot have taken everything.
            if (outcome == Outcome::Failed) {
                return error == ERROR_INTERNET_CONNECTION_ABORTED ? ERROR_INTERNET_CONNECTION_RESET : error;
            }
            break;
        }
    }
    if (::shutdown(m_fd.Get(), SHUT_WR) != 0) return ErrorFromSocketErrno(errno == ENOTCONN ? ECONNRESET : errno);
    return 0;
}

void Transport::SendNow(std::span<const char> bytes) {
    if (!m_fd.Valid() || m_failed) return;
    if (!m_ssl) {
        [[maybe_unused]] const ssize_t sent =
            ::send(m_fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return;
    }
    if (m_failed) return;
    ERR_clear_error();
    std::size_t written = 0;
    [[maybe_unused]] const int result = SSL_write_ex(m_ssl.get(), bytes.data(), bytes.size(), &written);
    FlushTlsNow();
    ERR_clear_error();
}

void Transport::Shutdown() {
    if (m_fd.Valid()) ::shutdown(m_fd.Get(), SHUT_RDWR);
}

}  // namespace tarvel::inet
