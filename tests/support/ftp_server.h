// A real FTP server for tests: Debian's pyftpdlib, run by the system
// interpreter on loopback and a free port for the life of the object. The
// destructor stops the process and waits for it, also when a test fails.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::test {

struct FtpServerOptions {
    std::string host = "127.0.0.1";  // or "::1"
    std::string user = "tester";     // empty: no named account
    std::string password = "s3cret-pass";
    bool anonymous = false;              // also accept anonymous logins
    long throttleBytesPerSecond = 0;     // 0: no limit on data connections
    std::uint16_t passivePortFirst = 0;  // both 0: any free port
    std::uint16_t passivePortLast = 0;
    std::filesystem::path root;  // empty: a fresh temporary directory, removed afterwards
    bool verbose = false;        // the server logs every command to stderr
    // A PEM file with the certificate chain and key: the server speaks
    // explicit FTPS (pyftpdlib's TLS handler) and requires TLS on control and
    // data connections. Empty: plain FTP.
    std::filesystem::path tlsCertificate;
    // With a certificate: implicit FTPS, each control connection in TLS from
    // its first byte (the greeting comes after the handshake; AUTH is
    // refused), PBSZ and PROT and the data connections as above.
    bool implicitTls = false;
    // With TLS: the order a data connection's handshake and its transfer
    // command must come in. handshakeFirst holds the command's 1xx reply
    // until the handshake is done (servers such as ftp-srv); commandFirst
    // resets a data connection whose handshake arrives before the command
    // (pyftpdlib's own quirk, made strict).
    enum class DataTlsOrder { any, handshakeFirst, commandFirst };
    DataTlsOrder dataTlsOrder = DataTlsOrder::any;
    // A file the server appends every command's verb to. Empty: none.
    std::filesystem::path commandLog;
    // The command log holds each whole command line as it came (PASS's
    // argument masked as "PASS ****"), and "(connected)" and "(closed)" where
    // a control connection starts and ends.
    bool commandLogLines = false;
    // A data connection that carries nothing for this long is dropped with
    // "421 Data connection timed out." (pyftpdlib looks once per period, so
    // it goes after one to two periods of quiet). 0: pyftpdlib's 300 s.
    int dataTimeoutSeconds = 0;
    // Uploads go to their file piece by piece as they arrive, unbuffered, so
    // that ReadFile shows what the server has received so far.
    bool unbufferedUploads = false;
    // Control connections one address may hold at once; one more is greeted
    // with "421 Too many connections from the same IP address." 0: any.
    int maxConnectionsPerAddress = 0;
};

class FtpServer {
public:
    // Starts the server and waits (at most 30 s) until it listens. Throws
    // std::runtime_error when it does not come up.
    explicit FtpServer(FtpServerOptions options = {});
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    const std::string& host() const { return m_options.host; }
    std::uint16_t port() const { return m_port; }
    const std::string& user() const { return m_options.user; }
    const std::string& password() const { return m_options.password; }
    // The directory the server shows as "/".
    const std::filesystem::path& root() const { return m_root; }

    // Writes `content` to root()/relativePath, creating folders as needed.
    void WriteFile(const std::string& relativePath, const std::string& content) const;
    // Reads root()/relativePath whole (empty when missing).
    std::string ReadFile(const std::string& relativePath) const;
    // The verbs received so far (upper case), or the whole lines with
    // commandLogLines, when a command log was asked for.
    std::vector<std::string> ReceivedCommands() const;

private:
    void Stop();

    FtpServerOptions m_options;
    std::filesystem::path m_root;
    bool m_ownsRoot = false;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

}  // namespace tarvel::test
