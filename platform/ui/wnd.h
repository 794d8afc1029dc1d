// CWnd: the C++ side of a window. A window lives in the layer's handle table
// (HWND is an id there); a CWnd is attached to it and receives its messages
// through its message map.
#pragma once

#include "platform/kernel/cstring.h"
#include "platform/kernel/win_types.h"
#include "platform/ui/geometry.h"
#include "platform/ui/message_map.h"
#include "platform/ui/win_messages.h"

#include <memory>

class QPainter;
class QWidget;
class CWnd;

namespace tarvel::ui {
LRESULT DeliverToWindowProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace tarvel::ui

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT: implicit like the original

    // A wrapper for the child window `id` (the attached object, else a
    // permanent wrapper that lives as long as the window); nullptr if none.
    CWnd* GetDlgItem(int id) const;
    void SetWindowText(LPCSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowText(LPSTR buffer, int maxCount) const;
    int GetWindowTextLength() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    int GetDlgCtrlID() const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A message box owned by this window and modal to it; caption: the given
    // one, else the application's name.
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;
    // Attaches this object to the dialog item `id` of `parent`: its messages
    // then reach this object's message map.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL Attach(HWND hWnd);
    HWND Detach();
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    virtual BOOL DestroyWindow();
    CWnd* GetParent() const;
    void CenterWindow(CWnd* alternateOwner = nullptr);

    // Default processing of the message being handled.
    LRESULT Default();
    // The window's own processing of a message (what happens with no handler).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);

    // The Qt widget behind the window (for tests and the layer), nullptr if none.
    QWidget* widget() const;

protected:
    // Dispatches through the message map, else to Default().
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: runs the map's handler for the command or notification.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    // Default handlers (each does the default processing).
    void OnPaint();
    void OnDestroy();
    void OnClose();
    HCURSOR OnQueryDragIcon();

private:
    friend LRESULT tarvel::ui::DeliverToWindowProc(CWnd&, UINT, WPARAM, LPARAM);
    struct CurrentMessage {
        UINT message = WM_NULL;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    CurrentMessage m_current;
};

// Paints into a window during its WM_PAINT (a QPainter on the widget in its paint event).
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }  // NOLINT
    HDC m_hDC = nullptr;

private:
    std::unique_ptr<QPainter> m_painter;
};
