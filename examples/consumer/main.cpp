// tarvel_consumer: opens an Internet session with Tarvel's FTP client,
// connects to a loopback port where nothing listens and prints the failure
// message the transfer component would show for it, then builds a
// CFTPTransferDlg (without running it) and ends. Exit status 0 when the
// connect failed as it should and the dialog could be built.
#include <QApplication>

#include <cstdio>

#include "closed_port.h"
#include "inet/inet.h"
#include "platform/kernel/last_error.h"
#include "transfer/failure_text.h"
#include "transfer/ftp_transfer_dlg.h"

namespace {
// The transfer's message for a failed connect ("connecting to the server failed: %1").
constexpr UINT kConnectFailedMessage = 114;
}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    const INTERNET_PORT port = consumer::ClosedLoopbackPort();
    if (port == 0) {
        std::fprintf(stderr, "tarvel_consumer: no loopback socket\n");
        return 1;
    }

    HINTERNET session = InternetOpenA("tarvel_consumer", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == nullptr) {
        std::fprintf(stderr, "tarvel_consumer: InternetOpenA failed: %lu\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    HINTERNET connection = InternetConnectA(session, "127.0.0.1", port, nullptr, nullptr, INTERNET_SERVICE_FTP, 0, 0);
    const DWORD error = connection == nullptr ? GetLastError() : 0;
    if (connection != nullptr) InternetCloseHandle(connection);
    InternetCloseHandle(session);

    std::printf("127.0.0.1:%u: %s\n", static_cast<unsigned>(port),
                tarvel::transfer::FailureText(kConnectFailedMessage, error, "").GetString());
    if (error != ERROR_INTERNET_CANNOT_CONNECT) {
        std::fprintf(stderr, "tarvel_consumer: expected error %lu, got %lu\n",
                     static_cast<unsigned long>(ERROR_INTERNET_CANNOT_CONNECT), static_cast<unsigned long>(error));
        return 1;
    }

    CFTPTransferDlg dialog;
    dialog.m_strHost = "127.0.0.1";
    dialog.m_nServerPort = port;
    dialog.m_strRemotePath = "/pub/example.zip";
    dialog.m_strLocalPath = "example.zip";
    std::printf("CFTPTransferDlg (template %d) for %s:%u built\n", static_cast<int>(CFTPTransferDlg::IDD),
                dialog.m_strHost.GetString(), static_cast<unsigned>(dialog.m_nServerPort));
    return 0;
}
