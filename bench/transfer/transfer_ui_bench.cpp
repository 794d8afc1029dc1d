// What the user sees of a download through CFTPTransferDlg, offscreen against
// a local pyftpdlib server:
//   - the window updates of one whole download (bar, caption, rate and
//     time-left texts), with its elapsed time, so they can be held against
//     the display's pacing;
//   - how long the dialog takes to go once Cancel is pressed mid-download:
//     from the click to DoModal returning, on a server sending at full
//     speed and on one that trickles 10 MB/s (the worker then waits on the
//     network, not on a throttle pause: the dialog itself has no rate cap).
// Prints one result per line, "key value ...", for bench/run_bench.py:
//   QT_QPA_PLATFORM=offscreen ./transfer_ui_bench ROOT FILE OUTDIR [CANCEL_RUNS]
// ROOT is the folder the server shows as "/", FILE a file in it.
#include <QAbstractButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/transfer/window_update_counter.h"
#include "platform/ui/application.h"
#include "tests/support/ftp_server.h"
#include "transfer/ftp_transfer_dlg.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kProgressId = 1063;
constexpr int kTimeLeftId = 1064;
constexpr int kRateId = 1065;
constexpr long kTrickleBytesPerSecond = 10'000'000;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The dialog with a counter watching its windows from before the worker starts.
class WatchedTransferDlg : public CFTPTransferDlg {
public:
    tarvel::bench::WindowUpdateCounter counter;

protected:
    BOOL OnInitDialog() override {
        counter.Watch(*this, kProgressId, kRateId, kTimeLeftId);
        return CFTPTransferDlg::OnInitDialog();
    }
};

void FillRequest(CFTPTransferDlg& dialog, const tarvel::test::FtpServer& server, const std::string& remote,
                 const std::filesystem::path& local) {
    std::filesystem::remove(local);
    dialog.m_strHost = server.host().c_str();
    dialog.m_nServerPort = server.port();
    dialog.m_strAccount = server.user().c_str();
    dialog.m_strPassword = server.password().c_str();
    dialog.m_strRemotePath = ("/" + remote).c_str();
    dialog.m_strLocalPath = local.string().c_str();
    dialog.m_bAskBeforeReplace = FALSE;
}

void MeasureWindowUpdates(const tarvel::test::FtpServer& server, const std::string& remote,
                          const std::filesystem::path& local) {
    WatchedTransferDlg dialog;
    FillRequest(dialog, server, remote, local);
    const auto start = Clock::now();
    const INT_PTR result = dialog.DoModal();
    const double elapsedMs = MillisecondsSince(start);
    const auto& counts = dialog.counter.counts();
    std::printf("updates result %d elapsed_ms %.1f bar %d caption %d rate %d time_left %d\n", static_cast<int>(result),
                elapsedMs, counts.barPositions, counts.captions, counts.rateTexts, counts.timeLeftTexts);
    std::fflush(stdout);
}

// Presses Cancel `afterMs` into the run; prints the click-to-return time.
void MeasureCancel(const char* label, const tarvel::test::FtpServer& server, const std::string& remote,
                   const std::filesystem::path& local, int afterMs) {
    CFTPTransferDlg dialog;
    FillRequest(dialog, server, remote, local);
    Clock::time_point clicked{};
    bool pressed = false;
    QTimer::singleShot(afterMs, [&] {
        CWnd* cancel = dialog.GetDlgItem(IDCANCEL);
        auto* button = cancel != nullptr ? qobject_cast<QAbstractButton*>(cancel->widget()) : nullptr;
        if (button == nullptr || !button->isEnabled()) return;
        clicked = Clock::now();
        pressed = true;
        button->click();
    });
    const INT_PTR result = dialog.DoModal();
    const double latencyMs = pressed ? MillisecondsSince(clicked) : -1.0;
    std::printf("cancel server %s result %d pressed %d latency_ms %.2f\n", label, static_cast<int>(result),
                pressed ? 1 : 0, latencyMs);
    std::fflush(stdout);
}

tarvel::test::FtpServerOptions ServerOn(const std::filesystem::path& root, long throttle) {
    tarvel::test::FtpServerOptions options;
    options.root = root;
    options.throttleBytesPerSecond = throttle;
    return options;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: transfer_ui_bench ROOT FILE OUTDIR [CANCEL_RUNS]\n", stderr);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::filesystem::path root = argv[1];
    const std::string remote = argv[2];
    const std::filesystem::path local = std::filesystem::path(argv[3]) / "transfer_ui_bench.bin";
    const int cancelRuns = argc > 4 ? std::atoi(argv[4]) : 5;
    tarvel::ui::EnsureApplication();

    tarvel::test::FtpServer fullSpeed(ServerOn(root, 0));
    MeasureWindowUpdates(fullSpeed, remote, local);
    tarvel::test::FtpServer trickle(ServerOn(root, kTrickleBytesPerSecond));
    for (int i = 0; i < cancelRuns; ++i) {
        MeasureCancel("full-speed", fullSpeed, remote, local, 300);
        MeasureCancel("10MB/s", trickle, remote, local, 1000);
    }
    std::filesystem::remove(local);
    return 0;
}
