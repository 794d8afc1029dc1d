// The TLS settings of one FTP connection: an OpenSSL client context that
// verifies the server's certificate against the system's trust store (or,
// in its place, only the CA file named by SSL_CERT_FILE), and the control
// connection's latest session, offered again on every data connection so
// that servers can tell the data connections belong to the same client.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel/win_types.h"

namespace tarvel::inet {

class TlsContext {
public:
    // Null when OpenSSL cannot set up a context or load the trust store (also
    // when the CA file named by SSL_CERT_FILE is missing or holds no certificate).
    static std::unique_ptr<TlsContext> Create(std::string host);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // A new connection object, set up to check the certificate against the
    // host the caller named (name or IP literal) and to send the name as SNI.
    SSL* NewConnection() const;

    // The connection whose sessions are kept (the control connection's).
    void SetSessionSource(const SSL* ssl);
    // Offers the latest kept session on `ssl` (nothing when there is none yet).
    void OfferSession(SSL* ssl);

private:
    explicit TlsContext(SSL_CTX* ctx, std::string host);
    static int OnNewSession(SSL* ssl, SSL_SESSION* session);

    SSL_CTX* const m_ctx;
    const std::string m_host;
    const bool m_hostIsAddress;
    std::mutex m_mutex;
    const SSL* m_sessionSource = nullptr;
    SSL_SESSION* m_session = nullptr;
};

// The error number for a handshake that failed on `ssl` (certificate date,
// name or issuer; else a failed security channel).
DWORD HandshakeError(const SSL* ssl);

// OpenSSL's words on why a handshake failed on `ssl`: the certificate's
// verification error ("certificate has expired"); else the first reason in
// this thread's error queue; else the socket's error `socketErrno` (0: none);
// else that the peer closed the connection. The queue is left as it is.
std::string HandshakeFailureReason(const SSL* ssl, int socketErrno);

// The first reason in this thread's OpenSSL error queue; empty when it holds none.
std::string QueuedErrorReason();

}  // namespace tarvel::inet
