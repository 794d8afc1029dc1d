// The main dialog: the product family's picture, the instructions, the
// connection check box, the product list with its Confirm button, and the
// hand-over of one download to the transfer dialog.
#pragma once

#include "app/load_server_settings.h"
#include "platform/ui/afx.h"

class CFTPTransferDlg;

class CDownloadDlg : public CDialog {
public:
    enum { IDD = 102 };

    explicit CDownloadDlg(CWnd* pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnConfirm();
    void OnProductSelChange();

    // Runs the filled-in transfer dialog and returns its result. Tests
    // override it to look at the request before the transfer runs.
    virtual INT_PTR RunTransferDialog(CFTPTransferDlg& transfer);

    DECLARE_MESSAGE_MAP()

    CComboBox m_wndProductList;
    HICON m_hIcon;
    int m_nProductIndex;
    CString m_strPackageFile;
    CString m_strServerHost;
    CString m_strServerAccount;
    CString m_strServerPassword;
    BOOL m_bUseVistaDefaults;
    WORD m_nServerPort;
    BOOL m_bServerTls;          // FTP over TLS, from the settings file
    BOOL m_bServerImplicitTls;  // TLS from the first byte ("tls = implicit"), with m_bServerTls
    DWORD m_dwRetries;          // attempts after a dropped connection, from the settings file
    // Connections a download may use at once, from the settings file.
    DWORD m_dwConnections;
    // The publisher's keys the package is checked with; empty: no check.
    CString m_strTrustedKeys;

private:
    // Reads the settings file into the server fields; remembers a problem.
    void StoreServerSettings();
    // TRUE when the server fields can be used; otherwise reads the settings
    // again (they may have been fixed meanwhile) and, if still unusable,
    // tells the user why and returns FALSE.
    BOOL ServerSettingsUsable();
    // Warns, the first time in this run, that others may read the password.
    void WarnIfPasswordExposed();

    tarvel::app::LoadedServerSettings m_serverSettings;
    bool m_passwordWarningShown = false;
};
