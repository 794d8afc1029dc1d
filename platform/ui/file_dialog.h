// CFileDialog: the Save As / Open dialog, a non-native QFileDialog.
#pragma once

#include <array>
#include <climits>

#include "platform/ui/dialog.h"

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    LPCSTR lpstrFilter;  // "desc\0pattern\0...\0\0" as the SDK keeps it
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPCSTR lpstrTitle;
    DWORD Flags;
    LPCSTR lpstrDefExt;
    LPCSTR lpstrInitialDir;
};

// The dialog's own buffer takes any path the system does (NUL included).
constexpr DWORD kFileDialogBufferSize = PATH_MAX;

class CFileDialog : public CDialog {
public:
    // `filter` in the framework's form "desc|pattern|...||".
    CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
    // A real QFileDialog (accepting a save for a save dialog) titled
    // m_ofn.lpstrTitle; IDOK when a file was chosen, else IDCANCEL. A choice
    // the system cannot use, or that does not fit m_ofn.lpstrFile's nMaxFile
    // bytes, is refused with a message and the dialog stays open.
    INT_PTR DoModal() override;
    CString GetPathName() const;  // the full path chosen
    CString GetFileName() const;  // its file name part

    OPENFILENAMEA m_ofn;

private:
    BOOL m_bOpenFileDialog;
    CString m_strFilter;
    CString m_strDefExt;
    std::array<char, kFileDialogBufferSize> m_szFileName{};
};
