// How much the transfer dialog costs on top of the Internet client: the same
// file is fetched from a local server by the bare 1024-byte read loop and by
// CFTPTransferDlg, several times each; the best run of each is reported.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/application.h"
#include "tests/support/ftp_server.h"
#include "transfer/ftp_transfer_dlg.h"

namespace {
using Clock = std::chrono::steady_clock;

// Seconds since start as a double, read from the steady clock so clock adjustments do not skew a
// run.
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The bare client: session, connection, open, read in 1024-byte calls.
double BareReadSeconds(const tarvel::test::FtpServer& server, const char* remote, size_t expected) {
    // The clock starts before the session opens, so connecting and logging in are timed, as they
    // are within DoModal below.
    const auto start = Clock::now();
    HINTERNET session = InternetOpenA("transfer_bench", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectA(session, server.host().c_str(), server.port(), server.user().c_str(),
                                            server.password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    // RELOAD and NO_CACHE_WRITE keep WinINet from serving or storing a cached copy, so each run
    // fetches from the server.
    HINTERNET file = FtpOpenFileA(connection, remote, GENERIC_READ,
                                  INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY, 0);
    char buffer[1024];
    size_t total = 0;
    DWORD read = 0;
    while (file != nullptr && InternetReadFile(file, buffer, sizeof buffer, &read) && read != 0) total += read;
    // Taken before the handles close, so closing is not timed.
    const double seconds = Seconds(start);
    if (file != nullptr) InternetCloseHandle(file);
    if (connection != nullptr) InternetCloseHandle(connection);
    if (session != nullptr) InternetCloseHandle(session);
    // A short read is only reported; its time is still returned and can become the best.
    if (total != expected) std::fprintf(stderr, "bare read got %zu of %zu bytes\n", total, expected);
    return seconds;
}

double DialogSeconds(const tarvel::test::FtpServer& server, const char* remote, const std::string& local) {
    // Removing the previous run's file makes every run start without a local copy.
    std::filesystem::remove(local);
    CFTPTransferDlg dialog;
    dialog.m_strHost = server.host().c_str();
    dialog.m_nServerPort = server.port();
    dialog.m_strAccount = server.user().c_str();
    dialog.m_strPassword = server.password().c_str();
    dialog.m_strRemotePath = remote;
    dialog.m_strLocalPath = local.c_str();
    const auto start = Clock::now();
    // DoModal runs the whole transfer, so the time also covers creating and tearing down the
    // dialog.
    const INT_PTR result = dialog.DoModal();
    const double seconds = Seconds(start);
    // A run that did not end with IDOK is reported, but its time is still returned.
    if (result != IDOK) std::fprintf(stderr, "the dialog ended with %d\n", static_cast<int>(result));
    return seconds;
}
}  // namespace

int main(int argc, char** argv) {
    // Overwrite 0 keeps a platform the caller already chose; offscreen lets the dialog run without
    // a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int mebibytes = argc > 1 ? std::atoi(argv[1]) : 32;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    tarvel::ui::EnsureApplication();
    tarvel::test::FtpServer server;
    // Bytes from mebibytes: the default 32 gives 33,554,432.
    const size_t size = static_cast<size_t>(mebibytes) * 1024 * 1024;
    server.WriteFile("bench.bin", std::string(size, 'b'));
    const std::string local = (std::filesystem::temp_directory_path() / "transfer_bench.bin").string();

    // Starting at 1e9 seconds makes the first run the best; with zero runs these starting values
    // are what gets printed.
    double bestBare = 1e9;
    double bestDialog = 1e9;
    for (int i = 0; i < runs; ++i) {
        // Bare and dialog runs alternate within each round, so both see the server in similar
        // states.
        bestBare = std::min(bestBare, BareReadSeconds(server, "/bench.bin", size));
        bestDialog = std::min(bestDialog, DialogSeconds(server, "/bench.bin", local));
    }
    std::filesystem::remove(local);
    std::printf("file %d MiB, best of %d runs\n", mebibytes, runs);
    // The rate is mebibytes over the best time: 32 MiB in 0.5 s prints 64.0 MiB/s.
    std::printf("bare 1024-byte reads : %8.3f s  %8.1f MiB/s\n", bestBare, mebibytes / bestBare);
    std::printf("CFTPTransferDlg      : %8.3f s  %8.1f MiB/s\n", bestDialog, mebibytes / bestDialog);
    return 0;
}
