// Transfers against a real pyftpdlib server: both data-connection modes,
// both types, restart markers, and uploads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/module.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/ftp_server.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FtpServer;

// Each open bypasses the cache; the transfer type is ORed in for each call.
constexpr DWORD kOpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

// The parameter chooses the data-connection mode: true is passive, false is active.
class ServerTransfer : public ::testing::TestWithParam<bool> {
protected:
    // Each test gets a fresh server, session and logged-in connection; a failed ASSERT here stops
    // the test before its body runs.
    void SetUp() override {
        m_session = Handle(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        ASSERT_TRUE(m_session);
        m_connection = Handle(InternetConnectA(m_session.get(), m_server.host().c_str(), m_server.port(),
                                               m_server.user().c_str(), m_server.password().c_str(),
                                               INTERNET_SERVICE_FTP, GetParam() ? INTERNET_FLAG_PASSIVE : 0, 0));
        ASSERT_TRUE(m_connection) << GetLastError();
    }

    Handle Open(const char* path, DWORD access, DWORD type) {
        return Handle(FtpOpenFileA(m_connection.get(), path, access, kOpenFlags | type, 0));
    }

    // Failures are reported with the last error and server reply, but the test goes on with
    // whatever content was read, which may be empty.
    std::string Download(const char* path, DWORD type) {
        Handle file = Open(path, GENERIC_READ, type);
        EXPECT_TRUE(file) << GetLastError() << " " << LastResponse();
        std::string content;
        EXPECT_TRUE(file && ReadAll(file.get(), content)) << GetLastError() << " " << LastResponse();
        return content;
    }

    // Returns false at the first failing step; closing the file handle is part of the upload and
    // must return TRUE too.
    bool Upload(const char* path, const std::string& content, DWORD type) {
        Handle file = Open(path, GENERIC_WRITE, type);
        if (!file || !WriteAll(file.get(), content)) return false;
        return file.Close() == TRUE;
    }

    FtpServer m_server;
    Handle m_session;
    Handle m_connection;
};

// Names the two instances Passive and Active in the test output.
INSTANTIATE_TEST_SUITE_P(Modes, ServerTransfer, ::testing::Values(true, false),
                         [](const auto& testCase) { return testCase.param ? "Passive" : "Active"; });

TEST_P(ServerTransfer, BinaryDownloadIsByteExactAndEndsWithTheServersConfirmation) {
    // 300 × 1024 + 17 = 307217 bytes, an odd count, so the last read is always a partial one.
    const std::string pattern = BinaryPattern(300 * 1024 + 17);
    m_server.WriteFile("data.bin", pattern);
    EXPECT_EQ(Download("/data.bin", FTP_TRANSFER_TYPE_BINARY), pattern);
    // 226 is the server's transfer-complete reply, so the download does not end before that
    // confirmation has been read.
    EXPECT_EQ(LastResponse().substr(0, 3), "226");
    // The connection is free again for the next transfer.
    m_server.WriteFile("empty.bin", "");
    EXPECT_EQ(Download("/empty.bin", FTP_TRANSFER_TYPE_BINARY), "");
}

TEST_P(ServerTransfer, AsciiConvertsLineEndsBothWays) {
    // Downloading in ASCII turns each LF into CRLF, including the empty line, and leaves the final
    // "three" without a line end alone; the upload turns CRLF back into LF.
    m_server.WriteFile("text.txt", "one\ntwo\n\nthree");
    EXPECT_EQ(Download("text.txt", FTP_TRANSFER_TYPE_ASCII), "one\r\ntwo\r\n\r\nthree");
    ASSERT_TRUE(Upload("up.txt", "alpha\r\nbeta\r\n", FTP_TRANSFER_TYPE_ASCII)) << GetLastError();
    EXPECT_EQ(m_server.ReadFile("up.txt"), "alpha\nbeta\n");
}

// A TYPE command sent through FtpCommandA changes the server's type behind the connection's back.
TEST_P(ServerTransfer, ATypeCommandOfTheCallersIsNotMistakenForTheTypeInForce) {
    m_server.WriteFile("lines.bin", "a\nb\n");
    EXPECT_EQ(Download("lines.bin", FTP_TRANSFER_TYPE_BINARY), "a\nb\n");
    // Asked for under the binary flag, the command itself switches to ASCII.
    ASSERT_TRUE(FtpCommandA(m_connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "type a", 0, nullptr));
    ASSERT_EQ(LastResponse().substr(0, 3), "200");
    // Under ASCII this file would come back as "a\r\nb\r\n"; getting "a\nb\n" shows the binary
    // type is set again for this open.
    EXPECT_EQ(Download("lines.bin", FTP_TRANSFER_TYPE_BINARY), "a\nb\n");
}

// A shorter second upload must replace the file completely: no byte of the first 200 KiB may be
// left past "short".
TEST_P(ServerTransfer, UploadCreatesAndReplacesFiles) {
    const std::string first = BinaryPattern(200 * 1024);
    ASSERT_TRUE(Upload("/new.bin", first, FTP_TRANSFER_TYPE_BINARY)) << GetLastError() << LastResponse();
    EXPECT_EQ(m_server.ReadFile("new.bin"), first);
    ASSERT_TRUE(Upload("/new.bin", "short", FTP_TRANSFER_TYPE_BINARY)) << GetLastError();
    EXPECT_EQ(m_server.ReadFile("new.bin"), "short");
}

TEST_P(ServerTransfer, OpeningWhatCannotBeOpenedNamesTheServersReply) {
    EXPECT_FALSE(Open("/missing.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(LastResponse().substr(0, 3), "550");
    // A write into a directory that does not exist fails the same way; its reply is not checked.
    EXPECT_FALSE(Open("/no/such/dir/x.bin", GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    // The failed opens leave the connection usable.
    m_server.WriteFile("ok.bin", "ok");
    EXPECT_EQ(Download("ok.bin", FTP_TRANSFER_TYPE_BINARY), "ok");
}

// REST 5 skips the first five bytes, "01234", in either type.
TEST_P(ServerTransfer, RestartMarkerResumesTheDownloadInBothTypes) {
    m_server.WriteFile("resume.txt", "0123456789\nabcdef\n");
    struct Case {
        DWORD type;
        const char* expected;
    };
    for (const Case& c :
         {Case{FTP_TRANSFER_TYPE_BINARY, "56789\nabcdef\n"}, Case{FTP_TRANSFER_TYPE_ASCII, "56789\r\nabcdef\r\n"}}) {
        // As the transfer does it: REST under the binary flag, then the open in the wanted type.
        ASSERT_TRUE(FtpCommandA(m_connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "REST 5", 0, nullptr));
        // 350 is the server's reply that it expects a further command to use the marker.
        EXPECT_EQ(LastResponse().substr(0, 4), "350 ");
        EXPECT_EQ(Download("resume.txt", c.type), c.expected) << c.type;
    }
    // The marker is used once, by an open that fails too.
    EXPECT_EQ(Download("resume.txt", FTP_TRANSFER_TYPE_BINARY), "0123456789\nabcdef\n");
    ASSERT_TRUE(FtpCommandA(m_connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "REST 5", 0, nullptr));
    // REST is followed by an open that fails; the download after it is whole, so the marker did
    // not outlive that failed open.
    EXPECT_FALSE(Open("missing.txt", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY));
    EXPECT_EQ(Download("resume.txt", FTP_TRANSFER_TYPE_BINARY), "0123456789\nabcdef\n");
}

// REST 5 keeps "HEAD-" and writes the sent bytes from offset 5; binary stores CRLF as it is, while
// ASCII stores it as LF.
TEST_P(ServerTransfer, RestartMarkerAppliesToUploadsInBothTypes) {
    struct Case {
        DWORD type;
        const char* sent;
        const char* stored;
    };
    for (const Case& c : {Case{FTP_TRANSFER_TYPE_BINARY, "new\r\n", "HEAD-new\r\n"},
                          Case{FTP_TRANSFER_TYPE_ASCII, "new\r\n", "HEAD-new\n"}}) {
        // Rewritten for each case, so each one starts from the same 13-byte file.
        m_server.WriteFile("part.bin", "HEAD-old-tail");
        ASSERT_TRUE(FtpCommandA(m_connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "REST 5", 0, nullptr));
        ASSERT_TRUE(Upload("part.bin", c.sent, c.type)) << GetLastError() << " " << LastResponse();
        const std::string stored = c.stored;
        // Only the prefix is compared, so the test does not depend on whether the server keeps the
        // old bytes past the written ones.
        EXPECT_EQ(m_server.ReadFile("part.bin").substr(0, stored.size()), stored) << c.type;
    }
}

TEST_P(ServerTransfer, ClosingADownloadEarlyLeavesTheConnectionUsable) {
    // 4 << 20 is 4 MiB, so after one 1024-byte read most of the file is still unsent when the
    // handle closes.
    m_server.WriteFile("large.bin", BinaryPattern(4 << 20));
    {
        Handle file = Open("large.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY);
        ASSERT_TRUE(file);
        char buffer[1024];
        DWORD read = 0;
        ASSERT_TRUE(InternetReadFile(file.get(), buffer, sizeof buffer, &read));
        // Another operation while the transfer holds the connection.
        EXPECT_FALSE(FtpCommandA(m_connection.get(), FALSE, 0, "NOOP", 0, nullptr));
        // While the file handle is open, the connection refuses other commands with
        // ERROR_FTP_TRANSFER_IN_PROGRESS.
        EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
    }
    // The file Handle closed at the end of the block above; afterwards the same connection answers
    // a NOOP with 200.
    EXPECT_TRUE(FtpCommandA(m_connection.get(), FALSE, 0, "NOOP", 0, nullptr)) << GetLastError();
    EXPECT_EQ(LastResponse().substr(0, 3), "200");
}

}  // namespace
}  // namespace tarvel::inet::testing

namespace tarvel::inet::testing {
namespace {

// A server bound to the IPv6 loopback, reached through the address literal, must work in both
// data-connection modes.
TEST(ServerTransferIpv6, LoopbackInBothModes) {
    tarvel::test::FtpServerOptions options;
    options.host = "::1";
    FtpServer server(options);
    server.WriteFile("six.bin", BinaryPattern(70000));
    Handle session(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    // Passive first, then active, each over a new connection on the same session; the file Handle
    // closes before its connection at the end of each pass.
    for (const DWORD mode : {INTERNET_FLAG_PASSIVE, DWORD{0}}) {
        Handle connection(InternetConnectA(session.get(), "::1", server.port(), server.user().c_str(),
                                           server.password().c_str(), INTERNET_SERVICE_FTP, mode, 0));
        ASSERT_TRUE(connection) << GetLastError();
        Handle file(FtpOpenFileA(connection.get(), "six.bin", GENERIC_READ, kOpenFlags | FTP_TRANSFER_TYPE_BINARY, 0));
        ASSERT_TRUE(file) << mode << " " << GetLastError() << " " << LastResponse();
        std::string content;
        EXPECT_TRUE(ReadAll(file.get(), content));
        EXPECT_EQ(content, BinaryPattern(70000));
    }
}

}  // namespace
}  // namespace tarvel::inet::testing

namespace tarvel::inet::testing {
namespace {

// Atomic because it is increased on the connecting thread and read on the test thread.
std::atomic<int> g_workerNotices{0};
// Counts only notices that carry this test's context and fall in the range from resolving the name
// through connected, which relies on those status values being numbered in that order.
void CountNotice(HINTERNET, DWORD_PTR context, DWORD status, void*, DWORD) {
    if (context == 0xD1A1 && status >= INTERNET_STATUS_RESOLVING_NAME &&
        status <= INTERNET_STATUS_CONNECTED_TO_SERVER) {
        ++g_workerNotices;
    }
}

// The calls of a resumed download in the order the transfer worker makes
// them: connect on its own thread, size probe, REST through the looked-up
// command function, open, 1024-byte reads, callback put back, handles closed.
TEST(ServerTransferSequence, ResumedDownloadAsTheWorkerDoesIt) {
    FtpServer server;
    const std::string content = BinaryPattern(100000);
    server.WriteFile("pkg/package.zip", content);
    using FtpCommandFn = BOOL (*)(HINTERNET, BOOL, DWORD, const char*, DWORD_PTR, HINTERNET*);
    // The command function is looked up by name, with the module name in upper case, then cast
    // through void (*)() to its own type.
    const auto ftpCommand = reinterpret_cast<FtpCommandFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("WININET.DLL"), "FtpCommandA")));
    ASSERT_NE(ftpCommand, nullptr);

    HINTERNET session = InternetOpenA("tarvel", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    // Whatever came back is put back before the handles are closed.
    const INTERNET_STATUS_CALLBACK previous = InternetSetStatusCallback(session, CountNotice);
    ASSERT_NE(previous, INTERNET_INVALID_STATUS_CALLBACK);
    HINTERNET connection = nullptr;
    DWORD connectError = 0;
    // The connection is made on its own thread; its error is read there because the test thread's
    // last error would not show it.
    std::thread([&] {
        connection = InternetConnectA(session, server.host().c_str(), server.port(), server.user().c_str(),
                                      server.password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0xD1A1);
        if (connection == nullptr) connectError = GetLastError();
    }).join();
    ASSERT_NE(connection, nullptr) << connectError;
    // The four connect notices arrive even though the connection was made on another thread.
    EXPECT_EQ(g_workerNotices.load(), 4);

    WIN32_FIND_DATAA found{};
    // The size probe; its handle is closed before REST is sent on the same connection.
    HINTERNET find = FtpFindFirstFileA(connection, "pkg/package.zip", &found, kOpenFlags, 0xD1A1);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(found.nFileSizeLow, content.size());
    EXPECT_TRUE(InternetCloseHandle(find));

    // REST 40000 makes the open below start at byte 40000 of the 100000.
    ASSERT_TRUE(ftpCommand(connection, FALSE, FTP_TRANSFER_TYPE_BINARY, "REST 40000", 0, nullptr));
    EXPECT_EQ(LastResponse().substr(0, 3), "350");

    HINTERNET file =
        FtpOpenFileA(connection, "pkg/package.zip", GENERIC_READ, kOpenFlags | FTP_TRANSFER_TYPE_BINARY, 0xD1A1);
    ASSERT_NE(file, nullptr) << GetLastError() << " " << LastResponse();
    std::string received;
    // Reads in 1024-byte pieces and should get the last 60000 bytes.
    EXPECT_TRUE(ReadAll(file, received, 1024));
    EXPECT_EQ(received, content.substr(40000));

    // Putting the old callback back returns CountNotice, the one this test installed.
    EXPECT_EQ(InternetSetStatusCallback(session, previous), CountNotice);
    // Closed from the file to the session.
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(session));
}

}  // namespace
}  // namespace tarvel::inet::testing
