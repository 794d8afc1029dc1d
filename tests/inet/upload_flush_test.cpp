// A paced upload flushed before each pause: every piece is on the data
// connection when its flush returns, over plain FTP and over TLS, so a
// server that drops a data connection left idle keeps serving it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/ftp_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/tls_certificates.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FtpServer;
using tarvel::test::FtpServerOptions;
using tarvel::test::TlsCertificates;

constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;
// The size of the transfer worker's writes.
constexpr std::size_t kPiece = 1024;
constexpr auto kGenerousWait = std::chrono::seconds(30);

// Whether the server's copy of `path` reaches `size` bytes within kGenerousWait.
bool ServerFileReaches(const FtpServer& server, const std::string& path, std::uintmax_t size) {
    const auto until = std::chrono::steady_clock::now() + kGenerousWait;
    for (;;) {
        std::error_code error;
        const std::uintmax_t now = std::filesystem::file_size(server.root() / path, error);
        if (!error && now >= size) return now == size;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool WritePiece(HINTERNET file, const std::string& content, std::size_t index) {
    DWORD written = 0;
    return InternetWriteFile(file, content.data() + index * kPiece, kPiece, &written) == TRUE && written == kPiece;
}

// Sessions over plain FTP or TLS (explicit FTPS, the test CA trusted through SSL_CERT_FILE).
class UploadFlush : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_certificates = std::make_unique<TlsCertificates>(); }
    static void TearDownTestSuite() { s_certificates.reset(); }

    void SetUp() override { m_caBundle.emplace("SSL_CERT_FILE", s_certificates->Ca().string()); }
    void TearDown() override { m_caBundle.reset(); }

    static FtpServerOptions Options(bool secure) {
        FtpServerOptions options;
        if (secure) options.tlsCertificate = s_certificates->Server("good");
        return options;
    }

    void Connect(const FtpServer& server, bool secure) {
        m_session = Handle(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        ASSERT_TRUE(m_session);
        const DWORD flags = INTERNET_FLAG_PASSIVE | (secure ? INTERNET_FLAG_SECURE : 0);
        m_connection =
            Handle(InternetConnectA(m_session.get(), server.host().c_str(), server.port(), server.user().c_str(),
                                    server.password().c_str(), INTERNET_SERVICE_FTP, flags, 0));
        ASSERT_TRUE(m_connection) << GetLastError() << " " << LastResponse();
    }

    Handle Open(const char* path, DWORD access) {
        return Handle(FtpOpenFileA(m_connection.get(), path, access, kOpenFlags, 0));
    }

    static inline std::unique_ptr<TlsCertificates> s_certificates;
    std::optional<tarvel::test::ScopedEnvironment> m_caBundle;  // the test CA, trusted while a test runs
    Handle m_session;
    Handle m_connection;
};

// Parameter: over TLS.
class UploadFlushOver : public UploadFlush, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Channels, UploadFlushOver, ::testing::Values(false, true),
                         [](const auto& testCase) { return testCase.param ? "Tls" : "Plain"; });

TEST_P(UploadFlushOver, EachFlushedPieceReachesTheServerBeforeTheNextWrite) {
    FtpServerOptions options = Options(GetParam());
    options.unbufferedUploads = true;
    const FtpServer server(options);
    ASSERT_NO_FATAL_FAILURE(Connect(server, GetParam()));
    const std::string content = BinaryPattern(4 * kPiece);
    {
        Handle file = Open("paced.bin", GENERIC_WRITE);
        ASSERT_TRUE(file) << GetLastError() << " " << LastResponse();
        EXPECT_TRUE(FtpFlushFile(file.get())) << "nothing gathered yet";
        for (std::size_t piece = 0; piece < content.size() / kPiece; ++piece) {
            ASSERT_TRUE(WritePiece(file.get(), content, piece)) << GetLastError();
            ASSERT_TRUE(FtpFlushFile(file.get())) << GetLastError();
            ASSERT_TRUE(ServerFileReaches(server, "paced.bin", (piece + 1) * kPiece)) << "piece " << piece;
        }
        ASSERT_TRUE(file.Close()) << GetLastError() << " " << LastResponse();
    }
    EXPECT_EQ(server.ReadFile("paced.bin"), content);
    // A download has nothing to flush.
    Handle download = Open("paced.bin", GENERIC_READ);
    ASSERT_TRUE(download) << GetLastError();
    EXPECT_TRUE(FtpFlushFile(download.get()));
    std::string downloaded;
    EXPECT_TRUE(ReadAll(download.get(), downloaded)) << GetLastError();
    EXPECT_EQ(downloaded, content);
}

// A slow upload as the worker paces it under a low cap: a piece, a flush, a
// pause. The server drops a data connection quiet for a few seconds, longer
// than any pause but shorter than the whole upload.
TEST_F(UploadFlush, APacedUploadOutlastsTheServersIdleLimit) {
    constexpr int kIdleLimitSeconds = 3;
    constexpr auto kPause = std::chrono::seconds(1);
    constexpr std::size_t kPieces = 6;
    FtpServerOptions options = Options(false);
    options.dataTimeoutSeconds = kIdleLimitSeconds;
    const FtpServer server(options);
    ASSERT_NO_FATAL_FAILURE(Connect(server, false));
    const std::string content = BinaryPattern(kPieces * kPiece);
    Handle file = Open("slow.bin", GENERIC_WRITE);
    ASSERT_TRUE(file) << GetLastError() << " " << LastResponse();
    for (std::size_t piece = 0; piece < kPieces; ++piece) {
        ASSERT_TRUE(WritePiece(file.get(), content, piece)) << GetLastError() << " " << LastResponse();
        ASSERT_TRUE(FtpFlushFile(file.get())) << GetLastError() << " " << LastResponse();
        std::this_thread::sleep_for(kPause);
    }
    ASSERT_TRUE(file.Close()) << GetLastError() << " " << LastResponse();
    EXPECT_EQ(LastResponse().substr(0, 3), "226");
    EXPECT_EQ(server.ReadFile("slow.bin"), content);
}

}  // namespace
}  // namespace tarvel::inet::testing
