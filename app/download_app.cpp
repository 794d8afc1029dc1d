#include "app/download_app.h"

#include <QGuiApplication>

#include "app/download_dlg.h"
#include "app/version_info.h"

BEGIN_MESSAGE_MAP(CDownloadApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

BOOL CDownloadApp::InitInstance() {
    // What the version resource tells on Windows, told the desktop's way.
    QCoreApplication::setApplicationVersion(tarvel::app::kVersionInfo.productVersion);
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvel-download"));

    CDownloadDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
