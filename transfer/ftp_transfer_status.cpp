// The status line: phase texts and the Internet library's notices about
// name resolution and connecting.
#include "transfer/ftp_transfer_dlg.h"

#include "transfer/transfer_ids.h"

using namespace tarvel::transfer;

void CFTPTransferDlg::ShowStatus(UINT nID) {
    CString text;
    text.LoadString(nID);
    ::SetWindowTextA(m_wndStatusLine.GetSafeHwnd(), text);
}

// AfxFormatString1 puts pszArgument in place of %1 in the string resource nID.
void CFTPTransferDlg::ShowStatus(UINT nID, LPCSTR pszArgument) {
    CString text;
    AfxFormatString1(text, nID, pszArgument);
    ::SetWindowTextA(m_wndStatusLine.GetSafeHwnd(), text);
}

// A static function is needed for the library's callback; the context given with each call carries
// the dialog, as FetchSmallRemoteFile passes this.
void CFTPTransferDlg::ForwardInternetStatus(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                                            LPVOID lpvStatusInformation, DWORD dwStatusInformationLength) {
    // Calls made with context 0 (the FTP command) have no dialog to tell.
    if (dwContext == 0) return;
    // Any nonzero context is taken to be this dialog's address, so every call made with such a
    // context must pass the dialog itself.
    reinterpret_cast<CFTPTransferDlg*>(dwContext)->OnInternetStatus(hInternet, dwInternetStatus, lpvStatusInformation,
                                                                    dwStatusInformationLength);
}

void CFTPTransferDlg::OnInternetStatus(HINTERNET /*hInternet*/, DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                                       DWORD /*dwStatusInformationLength*/) {
    // A null information pointer becomes an empty string, so the formatted status always has an
    // argument to insert.
    const char* text = lpvStatusInformation != nullptr ? static_cast<const char*>(lpvStatusInformation) : "";
    switch (dwInternetStatus) {
    case INTERNET_STATUS_RESOLVING_NAME: ShowStatus(kStatusResolvingName, text); break;
    case INTERNET_STATUS_NAME_RESOLVED: ShowStatus(kStatusNameResolved, text); break;
    case INTERNET_STATUS_CONNECTING_TO_SERVER: ShowStatus(kStatusConnectingTo, text); break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER: ShowStatus(kStatusConnectedTo, text); break;
    // Every other notice is ignored, leaving the status line on its last phase text.
    default: break;
    }
}
