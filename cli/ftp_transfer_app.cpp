// ftp-transfer: runs one transfer through CFTPTransferDlg, the way a caller
// of the component does, with every request member an option. Exit status:
// 0 when DoModal returned IDOK, 1 otherwise, 2 for a usage error.
//
// Unattended, it runs on Qt's offscreen platform unless QT_QPA_PLATFORM names
// another; with a dialog to show and no display it says so and ends (1).
// When standard error is a terminal, the dialog's progress is mirrored there
// on one line, as curl and wget show theirs. Whatever it prints of the
// server's or the dialog's texts shows their control characters as escapes
// (inet/text_safety.h).
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/dialog_progress_mirror.h"
#include "cli/qt_platform_choice.h"
#include "cli/terminal_progress_line.h"
#include "cli/transfer_options.h"
#include "inet/protocol_trace.h"
#include "inet/text_safety.h"
#include "transfer/ftp_transfer_dlg.h"

namespace {
constexpr int kCompleted = 0;
constexpr int kNotCompleted = 1;
constexpr int kUsageError = 2;

void FillRequest(CFTPTransferDlg& dialog, const tarvel::cli::TransferOptions& options) {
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
    dialog.m_bSecure = options.tls ? TRUE : FALSE;
    dialog.m_dwRetries = options.retries;
    dialog.m_dwConnections = options.connections;
    dialog.m_bContinueDownload = options.continueDownload ? TRUE : FALSE;
    if (options.verifyWith) dialog.m_strTrustedKeys = options.verifyWith->c_str();
    dialog.m_dwStallMs = options.stallSeconds * 1000;
}

// Made before main creates the application object, which reads it.
const tarvel::cli::QtPlatformChoice kPlatformChoice = tarvel::cli::ChooseQtPlatform();

// Answers each message box the dialog shows: No where there is a No (the
// replace questions), else OK; the text goes to standard error, on a line of
// its own (`progress`, when there is one, is ended first), its control
// characters shown as escapes: it may quote the server's reply.
void AnswerBoxesUnattended(QTimer& timer, tarvel::cli::TerminalProgressLine* progress) {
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

class CFtpTransferApp : public CWinApp {
public:
    BOOL InitInstance() override {
        std::vector<std::string> args;
        const QStringList arguments = QCoreApplication::arguments();
        for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());

        std::string error;
        const auto options = tarvel::cli::ParseTransferOptions(args, error);
        if (!options) {
            const std::string shown =
                tarvel::inet::VisibleText(error, tarvel::inet::LineBreaks::Keep);  // quotes arguments
            std::fprintf(stderr, "ftp-transfer: %s\n%s", shown.c_str(), tarvel::cli::kTransferUsage);
            m_exitCode = kUsageError;
            return FALSE;
        }
        if (options->help) {
            std::fputs(tarvel::cli::kTransferUsage, stdout);
            m_exitCode = kCompleted;
            return FALSE;
        }
        if (kPlatformChoice == tarvel::cli::QtPlatformChoice::NoDisplay) {
            std::fputs(
                "ftp-transfer: no display to show the transfer dialog on (DISPLAY and WAYLAND_DISPLAY are "
                "unset); run with --unattended or set QT_QPA_PLATFORM\n",
                stderr);
            m_exitCode = kNotCompleted;
            return FALSE;
        }
        // The certificate check reads the trusted CAs from here, as OpenSSL does.
        if (options->caFile) ::setenv("SSL_CERT_FILE", options->caFile->c_str(), 1);
        std::optional<tarvel::inet::ScopedTraceSink> trace;
        if (options->verbose) trace.emplace(PrintTraceLine);
        std::optional<tarvel::cli::TerminalProgressLine> progress;
        // The trace's lines would break into a line that keeps being rewritten.
        if (::isatty(STDERR_FILENO) && !options->verbose) progress.emplace(stderr);
        QTimer unattended;
        if (options->unattended) AnswerBoxesUnattended(unattended, progress ? &*progress : nullptr);
        CFTPTransferDlg dialog;
        FillRequest(dialog, *options);
        std::optional<tarvel::cli::DialogProgressMirror> mirror;
        if (progress) mirror.emplace(dialog, *progress);
        m_exitCode = dialog.DoModal() == IDOK ? kCompleted : kNotCompleted;
        // Whether it went through or not, the run tells that it built on an
        // earlier one's bytes.
        if (dialog.m_bContinued) {
            if (progress) progress->End();
            std::fputs("ftp-transfer: Continued a partial download kept from an earlier run.\n", stderr);
        }
        // A download that went through may still leave the user a warning
        // (its signed list could not be recorded); the exit status stays 0.
        if (m_exitCode == kCompleted && !dialog.m_strWarning.IsEmpty()) {
            if (progress) progress->End();
            const std::string warning =
                tarvel::inet::VisibleText(dialog.m_strWarning.str(), tarvel::inet::LineBreaks::Keep);
            std::fprintf(stderr, "ftp-transfer: %s\n", warning.c_str());
        }
        return FALSE;
    }

    int ExitInstance() override { return m_exitCode; }

private:
    int m_exitCode = kNotCompleted;
};

CFtpTransferApp theApp;
}  // namespace
