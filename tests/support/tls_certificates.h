// The certificates of the FTPS tests, made fresh in a private temporary
// directory by tls_certificates.py (the system interpreter and its
// python3-openssl/cryptography) and removed with it.
#pragma once

#include <filesystem>
#include <string>

namespace tarvel::test {

class TlsCertificates {
public:
    // Throws std::runtime_error when they cannot be made.
    TlsCertificates();
    ~TlsCertificates();
    TlsCertificates(const TlsCertificates&) = delete;
    TlsCertificates& operator=(const TlsCertificates&) = delete;

    // The test CA, for clients to trust.
    std::filesystem::path Ca() const { return m_dir / "ca.pem"; }
    // The test CA in a certificate folder such as SSL_CERT_DIR names (the
    // system's trusted CAs, for a test).
    std::filesystem::path CaFolder() const { return m_dir / "ca-folder"; }
    // Another CA alone (the issuer of "unknown-ca"): trusting it trusts none
    // of the test CA's certificates.
    std::filesystem::path OtherCa() const { return m_dir / "other-ca.pem"; }
    // A server's certificate and key: "good", "expired", "other-name", "unknown-ca".
    std::filesystem::path Server(const std::string& kind) const { return m_dir / (kind + ".pem"); }
    // A directory for the test's other files, removed with the certificates.
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

}  // namespace tarvel::test
