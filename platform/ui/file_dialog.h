// CFileDialog: the Save As / Open dialog, a non-native QFileDialog.
#pragma once

#include <array>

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

constexpr DWORD kFileDialogBufferSize = 260;

class CFileDialog : public CDialog {
public:
    // `filter` in the framework's form "desc|pattern|...||".
    CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                CWnd* parent = nullptr);
    // A real QFileDialog (accepting a save for a save dialog) titled
    // m_ofn.lpstrTitle; IDOK when a file was chosen, else IDCANCEL.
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
