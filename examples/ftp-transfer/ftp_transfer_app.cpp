// ftp-transfer: runs one transfer through CFTPTransferDlg, the way a caller
// of the component does, with every request member an option. Exit status:
// 0 when DoModal returned IDOK, 1 otherwise, 2 for a usage error.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "examples/ftp-transfer/transfer_options.h"
#include "transfer/ftp_transfer_dlg.h"

namespace {
// The exit statuses ExitInstance returns; m_exitCode starts at kNotCompleted, so a run that never
// sets it reports failure.
constexpr int kCompleted = 0;
constexpr int kNotCompleted = 1;
constexpr int kUsageError = 2;

// Copies each option onto the dialog's request members; the negative options (upload, ascii,
// noAsk, active) invert the dialog's positive flags. The proxy and the connect wait are written
// only when given, so otherwise the dialog keeps its own values.
void FillRequest(CFTPTransferDlg& dialog, const tarvel::examples::TransferOptions& options) {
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
}

// Answers each message box the dialog shows: No where there is a No (the
// replace questions), else OK; the text goes to standard error.
void AnswerBoxesUnattended(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer fires every 50 ms, so a box still open on the next tick would be seen again;
        // the property marks it answered so it is neither printed nor clicked twice.
        if (box == nullptr || !box->isVisible() || box->property("tarvelAnswered").toBool()) return;
        box->setProperty("tarvelAnswered", true);
        std::fprintf(stderr, "ftp-transfer: %s\n", box->text().toStdString().c_str());
        QAbstractButton* button = box->button(QMessageBox::No);
        if (button == nullptr) button = box->button(QMessageBox::Ok);
        if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().front();
        // The click is queued for the event loop instead of being made inside the timeout handler.
        if (button != nullptr) QTimer::singleShot(0, button, &QAbstractButton::click);
    });
    timer.start(50);
}

class CFtpTransferApp : public CWinApp {
public:
    BOOL InitInstance() override {
        std::vector<std::string> args;
        const QStringList arguments = QCoreApplication::arguments();
        // Starts at 1 to skip the program name, since the parser takes only the arguments after
        // it.
        for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());

        std::string error;
        const auto options = tarvel::examples::ParseTransferOptions(args, error);
        if (!options) {
            std::fprintf(stderr, "ftp-transfer: %s\n%s", error.c_str(), tarvel::examples::kTransferUsage);
            m_exitCode = kUsageError;
            return FALSE;
        }
        if (options->help) {
            std::fputs(tarvel::examples::kTransferUsage, stdout);
            m_exitCode = kCompleted;
            return FALSE;
        }
        // The certificate check reads the trusted CAs from here, as OpenSSL does.
        if (options->caFile) ::setenv("SSL_CERT_FILE", options->caFile->c_str(), 1);
        // Declared before the dialog and alive until InitInstance returns, so the timer keeps
        // answering boxes for the whole DoModal.
        QTimer unattended;
        if (options->unattended) AnswerBoxesUnattended(unattended);
        CFTPTransferDlg dialog;
        FillRequest(dialog, *options);
        // DoModal blocks for the whole transfer; only IDOK counts as completed.
        m_exitCode = dialog.DoModal() == IDOK ? kCompleted : kNotCompleted;
        // FALSE after every outcome: the run is over here, and ExitInstance hands back m_exitCode.
        return FALSE;
    }

    int ExitInstance() override { return m_exitCode; }

private:
    int m_exitCode = kNotCompleted;
};

// The application object; its InitInstance does the whole run.
CFtpTransferApp theApp;
}  // namespace
