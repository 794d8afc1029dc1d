#include "inet/tls_context.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdlib>
#include <system_error>

#include "inet/inet.h"

namespace tarvel::inet {
namespace {

constexpr const char* kClosedDuringHandshake = "connection closed by the peer during the handshake";
// ERR_error_string_n's text: "error:" and eight hex digits, then library, function and reason.
constexpr std::size_t kErrorStringBytes = 256;

bool IsAddressLiteral(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The CAs a server's certificate may chain to. A CA file named by
// SSL_CERT_FILE (OpenSSL's variable; ftp-transfer's --ca-file sets it) is the
// whole set: neither the system's bundle nor any certificate folder
// (SSL_CERT_DIR or the system's) is consulted. Without it, the system's trust
// store as OpenSSL finds it by default.
bool LoadTrustedCas(SSL_CTX* ctx) {
    const char* caFile = std::getenv(X509_get_default_cert_file_env());
    if (caFile != nullptr && *caFile != '\0') return SSL_CTX_load_verify_locations(ctx, caFile, nullptr) == 1;
    return SSL_CTX_set_default_verify_paths(ctx) == 1;
}

}  // namespace

std::unique_ptr<TlsContext> TlsContext::Create(std::string host) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) return nullptr;
    std::unique_ptr<TlsContext> context(new TlsContext(ctx, std::move(host)));
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // A data connection may end at the TCP close without close_notify; its
    // end is then an end of file, not an error.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!LoadTrustedCas(ctx)) {
        ERR_clear_error();
        return nullptr;
    }
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_set_app_data(ctx, context.get());
    SSL_CTX_sess_set_new_cb(ctx, &TlsContext::OnNewSession);
    return context;
}

TlsContext::TlsContext(SSL_CTX* ctx, std::string host)
    : m_ctx(ctx), m_host(std::move(host)), m_hostIsAddress(IsAddressLiteral(m_host)) {}

TlsContext::~TlsContext() {
    if (m_session != nullptr) SSL_SESSION_free(m_session);
    SSL_CTX_free(m_ctx);
}

SSL* TlsContext::NewConnection() const {
    SSL* ssl = SSL_new(m_ctx);
    if (ssl == nullptr) return nullptr;
    bool ready = true;
    if (m_hostIsAddress) {
        ready = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), m_host.c_str()) == 1;
    } else {
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        ready = SSL_set1_host(ssl, m_host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, m_host.c_str()) == 1;
    }
    if (!ready) {
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}

void TlsContext::SetSessionSource(const SSL* ssl) {
    std::lock_guard lock(m_mutex);
    m_sessionSource = ssl;
}

void TlsContext::OfferSession(SSL* ssl) {
    std::lock_guard lock(m_mutex);
    if (m_session == nullptr) return;
    // A copy: OpenSSL marks a TLS 1.3 session it has resumed as used up, and
    // every data connection is to resume the control connection's session.
    SSL_SESSION* const copy = SSL_SESSION_dup(m_session);
    if (copy == nullptr) return;
    SSL_set_session(ssl, copy);
    SSL_SESSION_free(copy);  // the connection holds its own reference
}

int TlsContext::OnNewSession(SSL* ssl, SSL_SESSION* session) {
    auto* context = static_cast<TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    std::lock_guard lock(context->m_mutex);
    // Sessions of data connections are not kept: resuming them would tie the
    // next data connection to a data connection rather than to the control one.
    if (ssl != context->m_sessionSource) return 0;
    if (context->m_session != nullptr) SSL_SESSION_free(context->m_session);
    context->m_session = session;  // the reference OpenSSL hands over
    return 1;
}

DWORD HandshakeError(const SSL* ssl) {
    switch (SSL_get_verify_result(ssl)) {
    case X509_V_OK: break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    default: return ERROR_INTERNET_INVALID_CA;
    }
    return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
}

std::string HandshakeFailureReason(const SSL* ssl, int socketErrno) {
    if (const long verified = SSL_get_verify_result(ssl); verified != X509_V_OK) {
        return X509_verify_cert_error_string(verified);
    }
    if (std::string queued = QueuedErrorReason(); !queued.empty()) return queued;
    if (socketErrno != 0) return std::generic_category().message(socketErrno);
    return kClosedDuringHandshake;
}

std::string QueuedErrorReason() {
    const unsigned long first = ERR_peek_error();
    if (first == 0) return std::string();
    if (const char* reason = ERR_reason_error_string(first)) return reason;
    std::array<char, kErrorStringBytes> text{};
    ERR_error_string_n(first, text.data(), text.size());
    return text.data();
}

}  // namespace tarvel::inet
