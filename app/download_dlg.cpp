/*
 * Runs the main dialog and starts one download from it. On start it selects the prompt entry and
 * loads the server settings once. Choosing a product shows Confirm. OnConfirm then resolves the
 * package name, re-checks the settings, warns once about a readable password, asks for
 * confirmation and a save location, and fills a CFTPTransferDlg from the stored fields. It runs
 * that dialog while a LastTransferLog records the dialogue. StoreServerSettings is the only method
 * that fills the server fields and m_serverSettings; OnConfirm and the check methods read them.
 */
#include "app/download_dlg.h"

#include "app/last_transfer_log.h"
#include "app/package_table.h"
#include "app/settings_message.h"
#include "platform/kernel/state_folder.h"
#include "transfer/ftp_transfer_dlg.h"

namespace {
// GetDlgItem, DDX and the message map look controls up by these numbers, so they have to match the
// dialog's controls.
constexpr int kConfirmButtonId = 1005;
constexpr int kProductListId = 1010;
constexpr int kVistaDefaultsCheckId = 1014;
constexpr UINT kApplicationIconId = 141;

constexpr const char* kConfirmCaption = "準備建立 FTP 連線";
constexpr const char* kConfirmLines[] = {
    "按下確定後，程式將自動為您建立 FTP 連線，並完成檔案下載。",
    "若因防火牆設定或系統版本問題而無法正常連線，請將步驟 1 的",
    "選項取消試試。",
};
constexpr const char* kSaveAsTitle = "選擇檔案儲存位置";
constexpr const char* kSaveAsFilter = "所有檔案 (*.*)|*.*||";
constexpr const char* kDownloadComplete = "檔案下載完成";
// One minute (60 × 1000 ms) without data counts as a dropped connection, which triggers a retry.
constexpr DWORD kStallMs = 60 * 1000;
// Folder under the user's state folder that receives last-transfer.log.
constexpr const char* kStateFolderName = "tarvel-download";

// Each line is followed by a blank line, so the three lines give three paragraphs, and the text
// ends in "\r\n\r\n".
CString ConfirmationText() {
    CString text;
    for (const char* line : kConfirmLines) {
        text += line;
        text += "\r\n\r\n";
    }
    return text;
}

// Enables a button again when the handler that disabled it returns, by
// whatever way it returns.
class ReenableOnExit {
public:
    explicit ReenableOnExit(CWnd* button) : m_button(button) {}
    // Runs on every return from OnConfirm, including the early ones after an unknown product,
    // unusable settings or a cancelled dialog.
    ~ReenableOnExit() { m_button->EnableWindow(TRUE); }
    ReenableOnExit(const ReenableOnExit&) = delete;
    ReenableOnExit& operator=(const ReenableOnExit&) = delete;

private:
    CWnd* m_button;
};
}  // namespace

BEGIN_MESSAGE_MAP(CDownloadDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(kConfirmButtonId, &CDownloadDlg::OnConfirm)
    ON_CBN_SELCHANGE(kProductListId, &CDownloadDlg::OnProductSelChange)
END_MESSAGE_MAP()

CDownloadDlg::CDownloadDlg(CWnd* pParent)
    : CDialog(IDD, pParent),
      m_hIcon(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(kApplicationIconId))),
      m_nProductIndex(0),
      m_bUseVistaDefaults(TRUE),
      m_nServerPort(tarvel::app::kBuiltInServerPort),
      m_bServerTls(TRUE),
      m_bServerImplicitTls(FALSE),
      m_dwRetries(tarvel::app::kDefaultRetries),
      m_dwConnections(tarvel::app::kDefaultConnections) {}

// UpdateData(TRUE) copies the check box into m_bUseVistaDefaults, which later becomes the
// transfer's passive mode.
void CDownloadDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kProductListId, m_wndProductList);
    DDX_Check(pDX, kVistaDefaultsCheckId, m_bUseVistaDefaults);
}

BOOL CDownloadDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // Position 0 is the prompt. Setting the selection by message sends no CBN_SELCHANGE, so
    // m_nProductIndex keeps its constructor value 0.
    m_wndProductList.SendMessage(CB_SETCURSEL, 0, 0);
    // Problems found here are only remembered; the user first hears of them on Confirm.
    StoreServerSettings();
    return TRUE;
}

void CDownloadDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    CRect client;
    GetClientRect(&client);
    // Centres the icon while minimised, e.g. a client width of 36 and an icon width of 32 give x =
    // (36 - 32 + 1) / 2 = 2.
    const int x = (client.Width() - iconWidth + 1) / 2;
    const int y = (client.Height() - iconHeight + 1) / 2;
    DrawIcon(dc.GetSafeHdc(), x, y, m_hIcon);
}

HCURSOR CDownloadDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CDownloadDlg::OnProductSelChange() {
    // CB_GETCURSEL gives -1 when nothing is selected; PackageFileAt returns nullptr for it, so
    // OnConfirm then does nothing.
    m_nProductIndex = static_cast<int>(m_wndProductList.SendMessage(CB_GETCURSEL, 0, 0));
    GetDlgItem(kConfirmButtonId)->ShowWindow(m_nProductIndex != 0 ? SW_SHOW : SW_HIDE);
}

void CDownloadDlg::OnConfirm() {
    CWnd* confirmButton = GetDlgItem(kConfirmButtonId);
    // Disabled while the message boxes and the transfer run, so a second click cannot start
    // another download.
    confirmButton->EnableWindow(FALSE);
    const ReenableOnExit reenable(confirmButton);

    UpdateData(TRUE);
    const char* packageFile = tarvel::app::PackageFileAt(m_nProductIndex);
    // Positions outside 1 to 10, the prompt included, name no package.
    if (packageFile == nullptr) return;
    m_strPackageFile = packageFile;
    if (!ServerSettingsUsable()) return;
    // Comes after the usability check because that check may have reloaded m_serverSettings.
    WarnIfPasswordExposed();

    if (MessageBox(ConfirmationText(), kConfirmCaption, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;

    // Offers the package's remote file name as the default local name.
    CFileDialog saveAs(FALSE, nullptr, m_strPackageFile, OFN_HIDEREADONLY | OFN_NOVALIDATE, kSaveAsFilter, this);
    saveAs.m_ofn.lpstrTitle = kSaveAsTitle;
    if (saveAs.DoModal() != IDOK) return;

    UpdateData(TRUE);
    // The remote path is the bare package name, so the file is fetched from the account's starting
    // directory.
    CFTPTransferDlg transfer(nullptr);
    transfer.m_bIsDownload = TRUE;
    transfer.m_strHost = m_strServerHost;
    transfer.m_strRemotePath = m_strPackageFile;
    transfer.m_strLocalPath = saveAs.GetPathName();
    transfer.m_strAccount = m_strServerAccount;
    transfer.m_strPassword = m_strServerPassword;
    transfer.m_nServerPort = m_nServerPort;
    transfer.m_bBinaryMode = TRUE;
    transfer.m_bAskBeforeReplace = TRUE;
    transfer.m_bPassiveMode = m_bUseVistaDefaults;
    transfer.m_bSecure = m_bServerTls;
    transfer.m_bImplicitTls = m_bServerImplicitTls;
    // A dropped connection is tried again, resumed where the file ends; a
    // server silent for a minute counts as one.
    transfer.m_dwRetries = m_dwRetries;
    transfer.m_dwStallMs = kStallMs;
    // A large package comes over several connections where the server
    // allows them; a download an earlier run left unfinished beside the
    // chosen file is continued rather than fetched again.
    transfer.m_dwConnections = m_dwConnections;
    transfer.m_bContinueDownload = TRUE;
    // Only the bytes the publisher signed take the chosen name.
    transfer.m_strTrustedKeys = m_strTrustedKeys;
    // Stays IDCANCEL if the transfer never returns a result.
    INT_PTR result = IDCANCEL;
    {
        // The log lives only for the transfer. It is closed before the completion message is
        // shown.
        const tarvel::app::LastTransferLog log(tarvel::UserStateFolder(kStateFolderName) /
                                               tarvel::app::kLastTransferLogName);
        result = RunTransferDialog(transfer);
    }
    // A failed or cancelled transfer ends silently here; its details are in the transcript.
    if (result != IDOK) return;
    AfxMessageBox(kDownloadComplete, MB_OK, 0);
    // The package is whole and verified, but its list could not be recorded.
    if (!transfer.m_strWarning.IsEmpty()) AfxMessageBox(transfer.m_strWarning, MB_OK | MB_ICONWARNING);
}

INT_PTR CDownloadDlg::RunTransferDialog(CFTPTransferDlg& transfer) { return transfer.DoModal(); }

// After a failed read, the fields hold the built-in defaults or partly parsed values.
// ServerSettingsUsable keeps them from being used.
void CDownloadDlg::StoreServerSettings() {
    m_serverSettings = tarvel::app::LoadServerSettings();
    const tarvel::app::ServerSettings& settings = m_serverSettings.read.settings;
    m_strServerHost = settings.host.c_str();
    m_strServerAccount = settings.account.c_str();
    m_strServerPassword = settings.password.c_str();
    m_nServerPort = settings.port;
    m_bServerTls = settings.tls ? TRUE : FALSE;
    m_bServerImplicitTls = settings.implicitTls ? TRUE : FALSE;
    m_dwRetries = settings.retries;
    m_dwConnections = settings.connections;
    // A relative trusted_keys value is taken from the settings file's folder, e.g. "keys" beside
    // ~/.config/tarvel-download/settings.ini. With verify off it is empty, and no check is made.
    m_strTrustedKeys = tarvel::app::TrustedKeysFor(settings, m_serverSettings.location.file).c_str();
}

BOOL CDownloadDlg::ServerSettingsUsable() {
    if (m_serverSettings.read.problem == tarvel::app::SettingsProblem::none) return TRUE;
    // Reads the settings again, so a file fixed while the dialog is open is used without a
    // restart.
    StoreServerSettings();
    const auto problem = m_serverSettings.read.problem;
    if (problem == tarvel::app::SettingsProblem::none) return TRUE;
    const std::string text = tarvel::app::DescribeSettingsProblem(problem, m_serverSettings.location);
    MessageBox(text.c_str(), nullptr, MB_OK | MB_ICONERROR);
    return FALSE;
}

void CDownloadDlg::WarnIfPasswordExposed() {
    // The flag is set before the box is shown, so it appears at most once per run.
    if (m_passwordWarningShown || !m_serverSettings.read.passwordReadableByOthers) return;
    m_passwordWarningShown = true;
    const std::string text = tarvel::app::DescribePasswordExposure(m_serverSettings.location);
    MessageBox(text.c_str(), nullptr, MB_OK | MB_ICONWARNING);
}
