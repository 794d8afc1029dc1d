/*
 * Implements the CWnd wrapper over an HWND; most methods forward to the window functions with
 * m_hWnd. Messages reach an object through DeliverToWindowProc, which records the current message
 * so that Default can pass it on to the window's default procedure. WindowProc sends WM_COMMAND to
 * OnCommand and other messages to the message map, falling back to DefWindowProc. Attach and
 * Detach tie one object to a window's record. The destructor undoes that tie, and for a dialog's
 * attached object it destroys the window too.
 */
#include "platform/ui/wnd.h"

#include <vector>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_app.h"
#include "platform/ui/window_api.h"
#include "platform/ui/window_procedure.h"

namespace tarvel::ui {
LRESULT DeliverToWindowProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The current message is saved and restored around the call because a handler may send another
    // message to the same window. Without the restore, Default called after the nested send would
    // repeat the inner message.
    const CWnd::CurrentMessage saved = wnd.m_current;
    wnd.m_current = CWnd::CurrentMessage{message, wParam, lParam};
    const LRESULT result = wnd.WindowProc(message, wParam, lParam);
    wnd.m_current = saved;
    return result;
}
}  // namespace tarvel::ui

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd == nullptr) return;
    auto record = tarvel::ui::FindWindowRecord(m_hWnd);
    if (!record) return;
    // Only a dialog's window is torn down along with its object. Any other window just loses its
    // attached object and falls back to the permanent wrapper.
    if (record->kind == tarvel::ui::WindowKind::Dialog && record->attached == this) {
        // The object goes before its window: the window goes too, without
        // calling into the object any more.
        record->attached = nullptr;
        // notify is false, so no WM_DESTROY reaches an object that is already being destroyed.
        tarvel::ui::DestroyWindowTree(m_hWnd, false);
    } else if (record->attached == this) {
        record->attached = nullptr;
    }
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto record = tarvel::ui::FindWindowRecord(hWnd);
    // Returns only an explicitly attached object; unlike FromHandle it never creates a wrapper.
    return record ? record->attached : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    auto record = tarvel::ui::FindWindowRecord(hWnd);
    // A live window always yields an object, either the attached one or the permanent wrapper.
    return record ? tarvel::ui::HandlerOf(*record) : nullptr;
}

QWidget* CWnd::widget() const {
    auto record = tarvel::ui::FindWindowRecord(m_hWnd);
    return record ? record->widget.data() : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

void CWnd::SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }

void CWnd::GetWindowText(CString& text) const {
    const int length = GetWindowTextLength();
    // The buffer is sized from the current length plus the terminator. If the text grows between
    // the two calls, the copy is cut to fit.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    // Uses the number of bytes actually copied instead of searching for the terminator.
    text = CString(buffer.data(), copied);
}

int CWnd::GetWindowText(LPSTR buffer, int maxCount) const { return ::GetWindowTextA(m_hWnd, buffer, maxCount); }

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT rect) const {
    // On failure the rectangle is zeroed, so callers never read stale values.
    if (!::GetClientRect(m_hWnd, rect) && rect != nullptr) *rect = RECT{0, 0, 0, 0};
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    const std::string name = tarvel::ui::ApplicationName();
    // Without a caption the application name is used. name stays alive until ShowMessageBox
    // returns, since the caption points into it.
    return tarvel::ui::ShowMessageBox(m_hWnd, text, caption != nullptr ? caption : name.c_str(), type);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
    return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL, 0));
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr) return FALSE;
    // Fails if the parent has no child with that id, because GetDlgItem then gives nullptr and
    // Attach finds no record.
    return Attach(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

BOOL CWnd::Attach(HWND hWnd) {
    auto record = tarvel::ui::FindWindowRecord(hWnd);
    // An object can hold only one window at a time, and the handle must belong to a window that
    // still exists.
    if (!record || m_hWnd != nullptr) return FALSE;
    // Takes the window from any earlier object and clears that object's handle, so it stops acting
    // on the window.
    if (record->attached != nullptr && record->attached != this) record->attached->m_hWnd = nullptr;
    record->attached = this;
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    // The record is cleared only if this object is the one attached to it.
    if (auto record = tarvel::ui::FindWindowRecord(hWnd); record && record->attached == this)
        record->attached = nullptr;
    m_hWnd = nullptr;
    return hWnd;
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }

void CWnd::UpdateWindow() {
    // repaint paints immediately, whereas Invalidate only schedules a paint.
    if (QWidget* w = widget()) w->repaint();
}

BOOL CWnd::DestroyWindow() { return ::DestroyWindow(m_hWnd); }

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

void CWnd::CenterWindow(CWnd* alternateOwner) {
    QWidget* self = widget();
    if (self == nullptr) return;
    tarvel::ui::CenterOverOwner(self, alternateOwner != nullptr ? alternateOwner->widget() : nullptr);
}

// Passes the message being handled, as saved by DeliverToWindowProc, to the default processing.
LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    auto record = tarvel::ui::FindWindowRecord(m_hWnd);
    return record ? tarvel::ui::DefaultProcedure(*record, message, wParam, lParam) : 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_COMMAND does not go through the message map. A command that OnCommand does not handle
    // goes to default processing.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) return 0;
        return DefWindowProc(message, wParam, lParam);
    }
    if (const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message)) return entry->pfn(this, wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Example: a click on the button with id 1001 arrives as wParam 1001, which is id 1001 with
    // code 0 (BN_CLICKED).
    if (OnCmdMsg(id, code)) return TRUE;
    // Commands the window does not handle reach the application object.
    if (code == 0) {
        if (CWinApp* app = AfxGetApp(); app != nullptr && app->OnCmdMsg(id, code)) return TRUE;
    }
    return FALSE;
}

void CWnd::OnPaint() { Default(); }

void CWnd::OnDestroy() { Default(); }

void CWnd::OnClose() { Default(); }

// The LRESULT of the default processing is reinterpreted as the cursor handle.
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
