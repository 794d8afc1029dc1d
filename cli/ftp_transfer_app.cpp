// ftp-transfer: runs one transfer through CFTPTransferDlg, the way a caller
// of the component does, with every request member an option. The exit
// status tells the class of the outcome (cli/exit_status.h).
//
// Unattended, it runs on Qt's minimal platform unless QT_QPA_PLATFORM names
// another; with a dialog to show and no display it says so and ends (1).
// When standard error is a terminal, the dialog's progress is mirrored there
// on one line, as curl and wget show theirs; elsewhere one line at the end
// sums the transfer up; --quiet leaves both out. Whatever it prints of the
// server's or the dialog's texts shows their control characters as escapes
// (inet/text_safety.h).
#include <openssl/crypto.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/dialog_progress_mirror.h"
#include "cli/exit_status.h"
#include "cli/process_arguments.h"
#include "cli/qt_platform_choice.h"
#include "cli/signal_cancel.h"
#include "cli/terminal_progress_line.h"
#include "cli/transfer_options.h"
#include "cli/transfer_summary.h"
#include "inet/protocol_trace.h"
#include "inet/text_safety.h"
#include "transfer/ftp_transfer_dlg.h"

namespace {
using namespace tarvel::cli;

void FillRequest(CFTPTransferDlg& dialog, const TransferOptions& options) {
    dialog.m_bIsDownload = options.upload ? FALSE : TRUE;
    dialog.m_strHost = options.host.c_str();
    dialog.m_strRemotePath = options.remotePath.c_str();
    dialog.m_strLocalPath = options.localPath.c_str();
    dialog.m_strAccount = options.user.c_str();
    dialog.m_strPassword = options.password.c_str();
    dialog.m_nServerPort = options.port;
    dialog.m_bBinaryMode = options.ascii ? FALSE : TRUE;
    dialog.m_bAskBeforeReplace = options.noAsk ? FALSE : TRUE;
    dialog.m_bPassiveMode = options.active ? FALSE : TRUE;
    dialog.m_bPreconfigAccess = options.preconfig ? TRUE : FALSE;
    if (options.proxy) {
        dialog.m_bNamedProxy = TRUE;
        dialog.m_strProxyName = options.proxy->c_str();
    }
    dialog.m_dRateCap = options.rateCap;
    dialog.m_dwResumeOffset = options.resumeOffset;
    if (options.connectWaitMs) dialog.m_dwConnectWaitMs = *options.connectWaitMs;
    dialog.m_bSecure = options.tls || options.implicitTls ? TRUE : FALSE;
    dialog.m_bImplicitTls = options.implicitTls ? TRUE : FALSE;
    dialog.m_dwRetries = options.retries;
    dialog.m_dwConnections = options.connections;
    dialog.m_bContinueDownload = options.continueDownload ? TRUE : FALSE;
    if (options.verifyWith) dialog.m_strTrustedKeys = options.verifyWith->c_str();
    dialog.m_dwStallMs = options.stallSeconds * 1000;
}

// Made before main creates the application object, which reads it.
const QtPlatformChoice kPlatformChoice = ChooseQtPlatform();

// Answers each message box the dialog shows: No where there is a No (the
// replace questions), else OK; the text goes to standard error, on a line of
// its own (`progress`, when there is one, is ended first), its control
// characters shown as escapes: it may quote the server's reply.
void AnswerBoxesUnattended(QTimer& timer, TerminalProgressLine* progress) {
    QObject::connect(&timer, &QTimer::timeout, [progress] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->property("tarvelAnswered").toBool()) return;
        box->setProperty("tarvelAnswered", true);
        if (progress != nullptr) progress->End();
        const std::string text = tarvel::inet::VisibleText(box->text().toStdString(), tarvel::inet::LineBreaks::Keep);
        std::fprintf(stderr, "ftp-transfer: %s\n", text.c_str());
        QAbstractButton* button = box->button(QMessageBox::No);
        if (button == nullptr) button = box->button(QMessageBox::Ok);
        if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().front();
        if (button != nullptr) QTimer::singleShot(0, button, &QAbstractButton::click);
    });
    timer.start(50);
}

// One line of the FTP dialogue (--verbose), whole, on standard error: the
// trace has already made it safe to show (protocol_trace.h), and escaping it
// again would double every backslash of its escapes.
void PrintTraceLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

// The error line of a usage error, the synopsis after it.
void PrintUsageError(const std::string& error) {
    const std::string shown = tarvel::inet::VisibleText(error, tarvel::inet::LineBreaks::Keep);  // quotes arguments
    std::fprintf(stderr, "ftp-transfer: %s\n%s", shown.c_str(), kTransferUsage);
}

void PrintLine(const char* prefix, const std::string& text) {
    const std::string shown = tarvel::inet::VisibleText(text, tarvel::inet::LineBreaks::Keep);
    std::fprintf(stderr, "ftp-transfer: %s%s\n", prefix, shown.c_str());
}

void PrintVersion() {
    std::printf("ftp-transfer %s\nQt %s (built with %s)\n%s\n", TARVEL_CLI_VERSION, qVersion(), QT_VERSION_STR,
                OpenSSL_version(OPENSSL_VERSION));
}

class CFtpTransferApp : public CWinApp {
public:
    BOOL InitInstance() override {
        const std::vector<std::string> args = ArgumentsOfThisProcess();

        std::string error;
        const auto options = ParseTransferOptions(args, error);
        if (!options) {
            PrintUsageError(error);
            m_exitCode = kExitUsage;
            return FALSE;
        }
        m_exitCode = kExitCompleted;
        if (options->help) {
            std::fputs(kTransferHelp, stdout);
            return FALSE;
        }
        if (options->version) {
            PrintVersion();
            return FALSE;
        }
        for (const std::string& warning : options->warnings) PrintLine("warning: ", warning);
        if (kPlatformChoice == QtPlatformChoice::NoDisplay) {
            std::fputs(
                "ftp-transfer: no display to show the transfer dialog on (DISPLAY and WAYLAND_DISPLAY are "
                "unset); run with --unattended or set QT_QPA_PLATFORM\n",
                stderr);
            m_exitCode = kExitFailed;
            return FALSE;
        }
        m_exitCode = Transfer(*options);
        return FALSE;
    }

    int ExitInstance() override { return m_exitCode; }

private:
    // Runs the dialog; the exit status of its outcome.
    static int Transfer(const TransferOptions& options) {
        // The certificate check reads the trusted CAs from here, as OpenSSL does.
        if (options.caFile) ::setenv("SSL_CERT_FILE", options.caFile->c_str(), 1);
        std::optional<tarvel::inet::ScopedTraceSink> trace;
        if (options.verbose) trace.emplace(PrintTraceLine);
        const bool onTerminal = ::isatty(STDERR_FILENO) != 0;
        std::optional<TerminalProgressLine> progress;
        // The trace's lines would break into a line that keeps being rewritten.
        if (onTerminal && !options.verbose && !options.quiet) progress.emplace(stderr);
        QTimer unattended;
        if (options.unattended) AnswerBoxesUnattended(unattended, progress ? &*progress : nullptr);
        CFTPTransferDlg dialog;
        FillRequest(dialog, options);
        std::optional<DialogProgressMirror> mirror;
        if (progress) mirror.emplace(dialog, *progress);
        SignalCancel cancelOnSignal([&dialog] {
            if (dialog.GetSafeHwnd() == nullptr) return;
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        const auto started = std::chrono::steady_clock::now();
        const bool completed = dialog.DoModal() == IDOK;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (progress) progress->End();
        // Whether it went through or not, the run tells that it built on an
        // earlier one's bytes.
        if (dialog.m_bContinued && !options.quiet) {
            std::fputs("ftp-transfer: Continued a partial download kept from an earlier run.\n", stderr);
        }
        // A download that went through may still leave the user a warning
        // (its signed list could not be recorded); the exit status stays 0.
        if (completed && !dialog.m_strWarning.IsEmpty()) PrintLine("", dialog.m_strWarning.str());
        if (completed && !onTerminal && !options.quiet) {
            PrintLine("", TransferSummary(options.upload, dialog.m_ullBytesMoved, took.count()));
        }
        if (completed) return kExitCompleted;
        const int status = ExitStatusFor(dialog.m_outcome);
        return status == kExitCompleted ? kExitFailed : status;
    }

    int m_exitCode = kExitFailed;
};

CFtpTransferApp theApp;
}  // namespace
