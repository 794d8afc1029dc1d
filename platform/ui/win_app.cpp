/*
 * Keeps one process-wide pointer to the application object, which its constructor sets and its
 * destructor clears; the Afx lookup functions read it. The application name comes from the
 * constructor argument if one is given. Otherwise it comes from the string table's title, and
 * failing that from the executable's base name.
 */
#include "platform/ui/win_app.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/kernel/string_table.h"

namespace {
// Atomic, so any thread may look up the application object.
std::atomic<CWinApp*> g_application{nullptr};
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName) {
    // A newly constructed object replaces any object registered before it.
    g_application.store(this);
    m_exeName = tarvel::ui::ExecutableBaseName();
    m_nameGiven = appName != nullptr;
    // With no name given, the executable name stands in until RefreshAppName finds a title.
    m_appName = m_nameGiven ? std::string(appName) : m_exeName;
    m_pszAppName = m_appName.c_str();
    m_pszExeName = m_exeName.c_str();
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    // Clears the pointer only while it still points at this object, so destroying an older object
    // leaves a newer one registered.
    g_application.compare_exchange_strong(self, nullptr);
}

void CWinApp::RefreshAppName() {
    if (m_nameGiven) return;
    const char* title = tarvel::FindString(AFX_IDS_APP_TITLE);
    m_appName = title != nullptr ? std::string(title) : m_exeName;
    // Assigning m_appName may move its buffer, so the C string pointer must be taken again.
    m_pszAppName = m_appName.c_str();
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_application.load(); }

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
    // The address of a function-local static gives a stable, non-null value for this module;
    // nothing is loaded through it.
    static char moduleMarker;
    return reinterpret_cast<HINSTANCE>(&moduleMarker);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

namespace tarvel::ui {
std::string ExecutableBaseName() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // The stem drops the directory and the last extension, so "/opt/app/viewer.bin" gives
    // "viewer". The result is "tarvel" when the link cannot be read.
    return error ? std::string("tarvel") : exe.stem().string();
}

std::string ApplicationName() {
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pszAppName != nullptr) return app->m_pszAppName;
    const char* title = tarvel::FindString(AFX_IDS_APP_TITLE);
    return title != nullptr ? std::string(title) : ExecutableBaseName();
}
}  // namespace tarvel::ui
