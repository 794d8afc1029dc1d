// Reads one large file from a local pyftpdlib server with InternetReadFile,
// 1024 bytes a call (as the transfer does) and 64 KiB a call, and prints the
// rate of each. The server is usually the limit; the point is that small
// calls cost about what large ones do.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "tests/support/ftp_server.h"

namespace {

double Download(const tarvel::test::FtpServer& server, DWORD chunk, unsigned long long& bytes) {
    HINTERNET session = InternetOpenA("inet_read_bench", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectA(session, server.host().c_str(), server.port(), server.user().c_str(),
                                            server.password().c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    if (connection == nullptr) {
        std::fprintf(stderr, "connect failed: %u\n", GetLastError());
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    HINTERNET file = FtpOpenFileA(connection, "big.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    std::vector<char> buffer(chunk);
    bytes = 0;
    DWORD read = 0;
    while (file != nullptr && InternetReadFile(file, buffer.data(), chunk, &read) && read > 0) bytes += read;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    InternetCloseHandle(file);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const long long mebibytes = argc > 1 ? std::atoll(argv[1]) : 256;
    tarvel::test::FtpServer server;
    const std::string path = (server.root() / "big.bin").string();
    if (std::FILE* created = std::fopen(path.c_str(), "wb")) std::fclose(created);
    if (::truncate(path.c_str(), mebibytes << 20) != 0) return 1;

    for (const DWORD chunk : {DWORD{1024}, DWORD{64 * 1024}, DWORD{1024}}) {
        unsigned long long bytes = 0;
        const double seconds = Download(server, chunk, bytes);
        std::printf("%6u-byte reads: %llu bytes in %.3f s, %.1f MiB/s\n", chunk, bytes, seconds,
                    static_cast<double>(bytes) / (1 << 20) / seconds);
    }
    return 0;
}
