// CWinApp: the one application object of the program.
#pragma once

#include <string>

#include "platform/ui/message_map.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    // One static instance per program; AfxGetApp() returns it.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    // The program's main calls InitInstance, then ExitInstance, and ends.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The framework's help command: no help file ships, so it does nothing.
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    // The string table's application title (AFX_IDS_APP_TITLE) if it has
    // one, else the executable's file name without its extension.
    const char* m_pszAppName = nullptr;
    const char* m_pszExeName = nullptr;

    // Takes the name again from the string table (called at start-up, when
    // every table has registered itself).
    void RefreshAppName();

    DECLARE_MESSAGE_MAP()

private:
    bool m_nameGiven = false;
    std::string m_appName;
    std::string m_exeName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

namespace tarvel::ui {
// The executable's file name without directory and extension (/proc/self/exe).
std::string ExecutableBaseName();
// The caption of message boxes that give none: the application's name.
std::string ApplicationName();
}  // namespace tarvel::ui
