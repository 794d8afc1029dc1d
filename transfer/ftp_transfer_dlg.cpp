// Construction, the request's defaults, control binding and the message map.
#include "transfer/ftp_transfer_dlg.h"

using namespace tarvel::transfer;

// Request defaults: remote to local, binary, passive, asking before a replace, the standard FTP
// port, a 150000 ms (150 s) connect wait, one connection, no retries, no rate cap and no resume
// offset; m_outcome starts as Failed.
CFTPTransferDlg::CFTPTransferDlg(CWnd* pParent)
    : CDialog(IDD, pParent),
      m_bIsDownload(TRUE),
      m_nServerPort(INTERNET_DEFAULT_FTP_PORT),
      m_bBinaryMode(TRUE),
      m_bAskBeforeReplace(TRUE),
      m_bPassiveMode(TRUE),
      m_bPreconfigAccess(FALSE),
      m_bNamedProxy(FALSE),
      m_dRateCap(0.0),
      m_dwResumeOffset(0),
      m_dwConnectWaitMs(150000),
      m_bSecure(FALSE),
      m_bImplicitTls(FALSE),
      m_dwRetries(0),
      m_dwStallMs(0),
      m_dwConnections(1),
      m_bContinueDownload(FALSE),
      m_bContinued(FALSE),
      m_outcome(tarvel::transfer::RunOutcome::Failed),
      m_ullBytesMoved(0),
      m_hSession(nullptr),
      m_hConnection(nullptr),
      m_hRemoteFile(nullptr),
      m_bCancelRequested(FALSE),
      m_bWorkerDone(FALSE),
      m_bCallerHandles(FALSE),
      m_dwConnectError(0) {}

CFTPTransferDlg::~CFTPTransferDlg() {
    // The record saver is drained first, keeping the header's rule that its writes end before the
    // local file is closed, cut or renamed.
    m_recordSaver.Drain();
    m_replacement.Discard(m_fileLocal);
}

// Binds the six dialog controls by id to the members the progress and status methods write.
void CFTPTransferDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kControlStatusLine, m_wndStatusLine);
    DDX_Control(pDX, kControlRate, m_wndRateText);
    DDX_Control(pDX, kControlTimeLeft, m_wndTimeLeftText);
    DDX_Control(pDX, kControlProgress, m_wndProgress);
    DDX_Control(pDX, kControlHeading, m_wndHeading);
    DDX_Control(pDX, kControlAnimation, m_wndAnimation);
}

// Both custom messages come from the worker and are handled here on the user-interface thread.
BEGIN_MESSAGE_MAP(CFTPTransferDlg, CDialog)
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_TRANSFER_FINISHED, &CFTPTransferDlg::OnTransferFinished)
    ON_MESSAGE(WM_TRANSFER_ASK_REPLACE, &CFTPTransferDlg::OnTransferAskReplace)
END_MESSAGE_MAP()
