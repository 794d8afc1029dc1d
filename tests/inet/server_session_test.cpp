// Sessions against a real pyftpdlib server: login, notices, last response,
// size and time look-ups, options and the module table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/module.h"
#include "tests/inet/inet_test_helpers.h"
#include "tests/support/ftp_server.h"

namespace tarvel::inet::testing {
namespace {

using tarvel::test::FtpServer;
using tarvel::test::FtpServerOptions;

// One call of the status callback as it was received; text holds info read as a NUL-terminated
// string (empty when info is null), and length is the count the library passed, which the ordering
// test expects to include the terminator.
struct Notice {
    HINTERNET handle;
    DWORD_PTR context;
    DWORD status;
    std::string text;
    DWORD length;
};

// Shared by every test in the file, so each test that inspects the notices clears them first; the
// mutex guards the vector between RecordNotice and the test's own reads.
std::mutex g_noticesMutex;
std::vector<Notice> g_notices;

// Matches the status callback signature; it treats every info pointer as text, which holds for the
// name and address notices these tests look at.
void RecordNotice(HINTERNET handle, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    std::lock_guard lock(g_noticesMutex);
    g_notices.push_back({handle, context, status, info ? static_cast<const char*>(info) : "", length});
}

// Each test gets its own FtpServer that accepts both the configured user and anonymous logins, and
// it lives as long as the fixture.
class ServerSession : public ::testing::Test {
protected:
    // A direct session with no proxy; the Handle closes it when the test ends.
    Handle OpenSession() { return Handle(InternetOpenA("inet_tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)); }
    // Opens a passive-mode FTP connection to the fixture's server. On failure the Handle is empty
    // and GetLastError says why; context is passed through to that connection's status notices.
    Handle Connect(HINTERNET session, const char* user, const char* password, DWORD_PTR context = 0) {
        return Handle(InternetConnectA(session, m_server.host().c_str(), m_server.port(), user, password,
                                       INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, context));
    }

    // Static so it can be used in m_server's default member initializer, which runs before the
    // fixture has any other state.
    static FtpServerOptions WithAnonymous() {
        FtpServerOptions options;
        options.anonymous = true;
        return options;
    }

    FtpServer m_server{WithAnonymous()};
};

TEST_F(ServerSession, LoginAcceptedAndRefused) {
    Handle session = OpenSession();
    ASSERT_TRUE(session);
    Handle accepted = Connect(session.get(), m_server.user().c_str(), m_server.password().c_str());
    EXPECT_TRUE(accepted) << GetLastError();
    // The last response holds the server's login reply; 230 means the login was accepted.
    EXPECT_EQ(LastResponse().substr(0, 4), "230 ");

    Handle refused = Connect(session.get(), m_server.user().c_str(), "wrong-password");
    EXPECT_FALSE(refused);
    // A refused login does not get its own error code; the caller must read the server's 530 reply
    // through the last response.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(LastResponse().substr(0, 4), "530 ");

    // No user means anonymous; the caller's password is not what goes out.
    Handle anonymous = Connect(session.get(), nullptr, nullptr);
    EXPECT_TRUE(anonymous) << GetLastError();
}

TEST_F(ServerSession, PasswordNeverShowsInNoticesOrLastResponse) {
    Handle session = OpenSession();
    {
        std::lock_guard lock(g_noticesMutex);
        g_notices.clear();
    }
    // Installed before Connect so every notice of the failed login is captured.
    InternetSetStatusCallback(session.get(), RecordNotice);
    Handle refused = Connect(session.get(), m_server.user().c_str(), "Pa55-in-the-clear");
    ASSERT_FALSE(refused);
    // Both places the server's exchange could leak to are searched: the thread's last response and
    // every recorded notice text.
    EXPECT_EQ(LastResponse().find("Pa55"), std::string::npos);
    std::lock_guard lock(g_noticesMutex);
    for (const Notice& notice : g_notices) EXPECT_EQ(notice.text.find("Pa55"), std::string::npos);
}

TEST_F(ServerSession, StatusNoticesComeInOrderWithTheCallsContext) {
    Handle session = OpenSession();
    {
        std::lock_guard lock(g_noticesMutex);
        g_notices.clear();
    }
    // nullptr means no callback was installed on the new session before.
    EXPECT_EQ(InternetSetStatusCallback(session.get(), RecordNotice), nullptr);
    // An arbitrary marker value, so the test can check that each notice carries the context given
    // to Connect.
    const DWORD_PTR context = 0xC0FFEE;
    Handle connection = Connect(session.get(), m_server.user().c_str(), m_server.password().c_str(), context);
    ASSERT_TRUE(connection);
    // Taking the callback off before reading returns the one that was in place and stops further
    // notices while the vector is read.
    EXPECT_EQ(InternetSetStatusCallback(session.get(), nullptr), RecordNotice);

    std::lock_guard lock(g_noticesMutex);
    // Exactly these four notices: the login exchange itself produces none.
    ASSERT_EQ(g_notices.size(), 4u);
    const DWORD expected[] = {INTERNET_STATUS_RESOLVING_NAME, INTERNET_STATUS_NAME_RESOLVED,
                              INTERNET_STATUS_CONNECTING_TO_SERVER, INTERNET_STATUS_CONNECTED_TO_SERVER};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_notices[i].status, expected[i]);
        EXPECT_EQ(g_notices[i].context, context);
        // Every notice, even the one for resolving the name, carries the server's loopback address
        // as its text.
        EXPECT_EQ(g_notices[i].text, "127.0.0.1");
        EXPECT_EQ(g_notices[i].length, g_notices[i].text.size() + 1);
    }
    // Only the last notice is checked against the new connection's handle.
    EXPECT_EQ(g_notices[3].handle, connection.get());
}

TEST_F(ServerSession, LastResponseLengthThenExactBuffer) {
    Handle session = OpenSession();
    Handle connection = Connect(session.get(), m_server.user().c_str(), m_server.password().c_str());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(FtpCommandA(connection.get(), FALSE, FTP_TRANSFER_TYPE_BINARY, "NOOP", 0, nullptr));

    DWORD error = 0;
    DWORD length = 0;
    // The size query: a null buffer fails with ERROR_INSUFFICIENT_BUFFER and stores the needed
    // size in length.
    EXPECT_FALSE(InternetGetLastResponseInfoA(&error, nullptr, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(length, 4u);
    // Sized to exactly the reported length; the '#' fill would show if any byte were left
    // unwritten.
    std::string buffer(length, '#');
    DWORD written = length;
    ASSERT_TRUE(InternetGetLastResponseInfoA(&error, buffer.data(), &written));
    // The reported size is the reply itself, ending in CRLF, so an exact-size buffer is filled to
    // its last byte.
    EXPECT_EQ(written, length);
    EXPECT_EQ(buffer.substr(0, 4), "200 ");
    EXPECT_EQ(buffer.substr(buffer.size() - 2), "\r\n");

    // One byte short fails again and reports the full needed length, not what was left.
    DWORD tooShort = length - 1;
    EXPECT_FALSE(InternetGetLastResponseInfoA(&error, buffer.data(), &tooShort));
    EXPECT_EQ(tooShort, length);
}

// The last response is kept per thread: the NOOP on another thread does not replace this thread's
// login reply.
TEST_F(ServerSession, LastResponseBelongsToTheCallingThread) {
    Handle session = OpenSession();
    Handle connection = Connect(session.get(), m_server.user().c_str(), m_server.password().c_str());
    ASSERT_TRUE(connection);
    const std::string mine = LastResponse();
    std::string other;
    std::thread([&] {
        // The result is not checked here; the other thread's 200 reply below shows that the
        // command ran.
        FtpCommandA(connection.get(), FALSE, 0, "NOOP", 0, nullptr);
        other = LastResponse();
    }).join();
    EXPECT_EQ(other.substr(0, 4), "200 ");
    EXPECT_EQ(LastResponse(), mine);
}

TEST_F(ServerSession, FindReportsSizesAndMissingFiles) {
    // WriteFile takes paths relative to the server's root directory.
    m_server.WriteFile("pub/small.bin", std::string(1234, 'x'));
    {
        // 5 GiB without the disk space: a sparse file.
        const std::string big = (m_server.root() / "big.bin").string();
        std::FILE* created = std::fopen(big.c_str(), "wb");
        ASSERT_NE(created, nullptr);
        std::fclose(created);
        // 5ll << 30 is 5368709120 bytes; truncate grows the empty file to that size without
        // writing data.
        ASSERT_EQ(::truncate(big.c_str(), 5ll << 30), 0);
    }
    Handle session = OpenSession();
    Handle connection = Connect(session.get(), m_server.user().c_str(), m_server.password().c_str());
    ASSERT_TRUE(connection);
    // Both flags keep the look-up from being served from or stored in a cache.
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

    struct Case {
        const char* path;
        DWORD high;
        DWORD low;
        const char* name;
    };
    // The big file's 5 GiB splits as high 1 and low 1 << 30 (0x1_4000_0000). The relative path is
    // resolved from the login directory, and the name found is always the bare file name without
    // its directory.
    for (const Case& c : {Case{"/pub/small.bin", 0, 1234, "small.bin"}, Case{"big.bin", 1, 1u << 30, "big.bin"}}) {
        WIN32_FIND_DATAA found{};
        Handle find(FtpFindFirstFileA(connection.get(), c.path, &found, flags, 0));
        ASSERT_TRUE(find) << c.path << " " << GetLastError();
        EXPECT_EQ(found.nFileSizeHigh, c.high) << c.path;
        EXPECT_EQ(found.nFileSizeLow, c.low) << c.path;
        EXPECT_STREQ(found.cFileName, c.name);
        // Closed explicitly so the test also checks that closing a find handle succeeds.
        EXPECT_TRUE(find.Close());
    }

    WIN32_FIND_DATAA found{};
    // A missing file fails with ERROR_NO_MORE_FILES, while the server's 550 reply stays readable
    // through the last response.
    EXPECT_EQ(FtpFindFirstFileA(connection.get(), "/pub/missing.bin", &found, flags, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(LastResponse().substr(0, 3), "550");
}

// The file's modification time as the server keeps it (MLST's modify fact,
// in UTC), and another once the file has changed.
TEST_F(ServerSession, FindReportsTheModificationTime) {
    m_server.WriteFile("pub/dated.bin", "dated");
    const std::string file = (m_server.root() / "pub/dated.bin").string();
    // Sets both the access and modification times to the given whole second; flag 0 follows
    // symbolic links.
    const auto setTime = [&](std::time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
    };
    Handle session = OpenSession();
    Handle connection = Connect(session.get(), m_server.user().c_str(), m_server.password().c_str());
    ASSERT_TRUE(connection);

    struct Case {
        std::time_t unixTime;
        std::uint64_t ticks;  // the same instant as a FILETIME counts it
    };
    // ticks are 100-nanosecond steps since 1601: 1623745800 × 10^7 + 116444736000000000 =
    // 132682194000000000.
    for (const Case& c : {Case{1623745800, 132682194000000000ull},     // 2021-06-15 08:30:00 UTC
                          Case{1709210096, 133536836960000000ull}}) {  // 2024-02-29 12:34:56 UTC
        // The time is changed before each look-up, so the second case shows that a later look-up
        // reflects the change.
        ASSERT_TRUE(setTime(c.unixTime)) << c.unixTime;
        WIN32_FIND_DATAA found{};
        // No reload flags here, unlike the size test.
        Handle find(FtpFindFirstFileA(connection.get(), "/pub/dated.bin", &found, 0, 0));
        ASSERT_TRUE(find) << GetLastError();
        EXPECT_EQ(Ticks(found.ftLastWriteTime), c.ticks) << c.unixTime;
        // "dated" is five bytes long.
        EXPECT_EQ(found.nFileSizeLow, 5u);
    }
}

TEST_F(ServerSession, HandlesAndArgumentsAreChecked) {
    EXPECT_FALSE(InternetCloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // 7 is not an access type InternetOpenA accepts.
    EXPECT_EQ(InternetOpenA("x", 7, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A null handle gets the INTERNET_INVALID_STATUS_CALLBACK value back, not nullptr, which would
    // mean no previous callback.
    EXPECT_EQ(InternetSetStatusCallback(nullptr, RecordNotice), INTERNET_INVALID_STATUS_CALLBACK);

    Handle session = OpenSession();
    // A session is no connection.
    EXPECT_EQ(FtpOpenFileA(session.get(), "x", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
    // FTP file operations need a connection handle; a session handle is turned away by its type
    // before anything is sent.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    DWORD timeout = 5000;
    // The receive timeout is an option a session handle takes; 9999 names no option and is
    // rejected.
    EXPECT_TRUE(InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
    EXPECT_FALSE(InternetSetOptionA(session.get(), 9999, &timeout, sizeof timeout));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);

    // Released so the Handle does not close the same value again at the end of the test.
    const HINTERNET closed = session.release();
    EXPECT_TRUE(InternetCloseHandle(closed));
    // Closing an already-closed value fails like any handle that was never valid.
    EXPECT_FALSE(InternetCloseHandle(closed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(InetModule, RegisteredAsWininetWithItsOperations) {
    // The library is found under its Windows module name through the platform's module table.
    const HMODULE module = GetModuleHandleA("wininet.dll");
    ASSERT_NE(module, nullptr);
    // The exported address is the very FtpCommandA the test links against; the cast goes through
    // void (*)() to turn it into a FARPROC.
    EXPECT_EQ(GetProcAddress(module, "FtpCommandA"),
              reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FtpCommandA)));
    EXPECT_NE(GetProcAddress(module, "InternetOpenA"), nullptr);
    EXPECT_NE(GetProcAddress(module, "InternetGetLastResponseInfoA"), nullptr);
}

}  // namespace
}  // namespace tarvel::inet::testing
