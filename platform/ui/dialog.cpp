/*
 * Runs a modal dialog from a registered template. DoModal builds the window through
 * CreateDialogWindow and pushes it on the modal stack. It then sends WM_INITDIALOG, which
 * WindowProc hands to OnInitDialog unless the message map handles it, then shows the window and
 * runs a nested QEventLoop until EndDialog exits it. EndDialog records the result, so a call made
 * during initialisation keeps the dialog from being shown. The DDX helpers move values between
 * controls and members, in the direction CDataExchange names.
 */
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>
#include <cstring>

#include "platform/ui/application.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_widget.h"
#include "platform/ui/modal_stack.h"
#include "platform/ui/win_app.h"
#include "platform/ui/window_api.h"
#include "platform/ui/window_procedure.h"

namespace tarvel::ui {
// Lives on DoModal's stack, and m_modalRun points at it only while DoModal runs, so EndDialog can
// exit the loop.
struct ModalRun {
    QEventLoop loop;
};

namespace {
// Messages of the 16-bit era that initialisation data of combo and list
// boxes still carries, and their present numbers.
UINT InitDataMessage(UINT stored) {
    // Any other stored number is sent as it stands.
    switch (stored) {
    case WM_USER + 3: return CB_ADDSTRING;  // 0x0403
    default: return stored;
    }
}

// Byte i supplies bits 8*i upward, so the bytes 0x34, 0x12 read as 0x1234. The caller must make
// sure `at + bytes` is within `data`.
std::uint32_t ReadLittleEndian(std::span<const std::byte> data, size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(data[at + static_cast<size_t>(i)]) << (8 * i);
    return value;
}

// Sends each record of the template's initialisation data to its control.
void RunInitData(HWND dialog, std::span<const std::byte> data) {
    size_t at = 0;
    // A record needs at least its two-byte id; fewer bytes left end the data.
    while (at + 2 <= data.size()) {
        const auto id = static_cast<WORD>(ReadLittleEndian(data, at, 2));
        // A zero id is the terminator, and a header cut short ends the data as well.
        if (id == 0 || at + 8 > data.size()) return;
        const UINT message = ReadLittleEndian(data, at + 2, 2);
        const size_t length = ReadLittleEndian(data, at + 4, 4);
        at += 8;
        // Compared against what remains, not `at + length`, so a huge length cannot overflow the
        // sum.
        if (length > data.size() - at) return;
        std::string text(reinterpret_cast<const char*>(data.data() + at), length);
        // The text stops at its first NUL, which drops the terminator the record stores, so a
        // 4-byte "Red\0" adds "Red".
        text.resize(std::strlen(text.c_str()));
        at += length;
        SendMessageA(GetDlgItem(dialog, id), InitDataMessage(message), 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void FocusFirstTabStop(QWidget* dialog) {
    // Walks the focus chain from the dialog until it returns to it, and focuses the first child
    // that takes Tab focus and is visible and enabled.
    for (QWidget* child = dialog->nextInFocusChain(); child != nullptr && child != dialog;
         child = child->nextInFocusChain()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(dialog) && child->isEnabled()) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
}  // namespace
}  // namespace tarvel::ui

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

CWnd* CDialog::FindModalOwner() const {
    if (m_pParentWnd != nullptr && m_pParentWnd->m_hWnd != nullptr) return m_pParentWnd;
    CWnd* main = AfxGetMainWnd();
    if (main != nullptr && main != this && main->m_hWnd != nullptr) return main;
    return nullptr;
}

// A missing template or a window this object already has (a run in progress) returns -1 without
// creating anything.
INT_PTR CDialog::DoModal() {
    tarvel::ui::EnsureApplication();
    const DialogTemplate* dialogTemplate = tarvel::FindDialogTemplate(m_nIDTemplate);
    if (dialogTemplate == nullptr || m_hWnd != nullptr) return -1;
    CWnd* owner = FindModalOwner();
    QWidget* ownerWidget = owner != nullptr ? owner->widget() : nullptr;

    // Reset before creation, so a result left from an earlier run cannot end this one.
    m_endRequested = false;
    m_nModalResult = -1;
    const HWND hwnd = tarvel::ui::CreateDialogWindow(*dialogTemplate, *this, ownerWidget);
    // Taken before WM_INITDIALOG, because handlers may destroy the window; IsWindow is checked
    // before each later use.
    QWidget* window = widget();
    tarvel::ui::ModalRun run;
    m_modalRun = &run;
    tarvel::ui::PushModalWindow(hwnd);

    // OnInitDialog's return value: TRUE asks for the focus to go to the first tab stop.
    const BOOL setFocus = static_cast<BOOL>(SendMessageA(hwnd, WM_INITDIALOG, 0, 0));
    if (!m_endRequested && IsWindow(hwnd) && window != nullptr) {
        // Scoped to the showing and running steps only, ending before the window is destroyed.
        tarvel::ui::OwnerDisabledScope ownerDisabled(owner != nullptr ? owner->m_hWnd : nullptr);
        window->setWindowModality(Qt::ApplicationModal);
        tarvel::ui::CenterOverOwner(window, ownerWidget);
        window->show();
        window->activateWindow();
        if (setFocus) tarvel::ui::FocusFirstTabStop(window);
        // EndDialog may already have run during show or activation; then the loop is skipped.
        if (!m_endRequested) run.loop.exec(QEventLoop::DialogExec);
        if (IsWindow(hwnd)) window->hide();
    }
    tarvel::ui::PopModalWindow(hwnd);
    m_modalRun = nullptr;
    if (IsWindow(hwnd)) tarvel::ui::DestroyWindowTree(hwnd, true);
    // Clears the main window when it was this dialog, so AfxGetMainWnd does not return a destroyed
    // window.
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    // A non-null ownerWidget implies a non-null owner; the owner is reactivated only if its window
    // still exists.
    if (ownerWidget != nullptr && owner->m_hWnd != nullptr) ownerWidget->activateWindow();
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_endRequested = true;
    // Outside DoModal m_modalRun is null, so only the result and the flag are recorded.
    if (m_modalRun != nullptr) m_modalRun->loop.exit(result);
}

BOOL CDialog::OnInitDialog() {
    if (const DialogTemplate* dialogTemplate = tarvel::FindDialogTemplate(m_nIDTemplate))
        tarvel::ui::RunInitData(m_hWnd, dialogTemplate->initData);
    UpdateData(FALSE);
    // TRUE makes DoModal focus the first tab stop.
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // An entry in the message map for WM_INITDIALOG takes precedence over the virtual
    // OnInitDialog.
    if (message == WM_INITDIALOG && FindMessageEntry(message) == nullptr) return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE: {
        // The close box acts as Cancel, unless a Cancel button is there and disabled.
        HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
        if (cancel != nullptr && !::IsWindowEnabled(cancel)) return 0;
        // The command carries the Cancel button's handle, which is null when the dialog has no
        // such button.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID: {
        auto* dialog = dynamic_cast<tarvel::ui::DialogWidget*>(widget());
        const int id = dialog != nullptr && dialog->defaultId() != 0 ? dialog->defaultId() : IDOK;
        // The high word DC_HASDEFID marks the id as valid; a dialog with no default button reports
        // IDOK.
        return MAKELRESULT(static_cast<WORD>(id), DC_HASDEFID);
    }
    case DM_SETDEFID:
        if (auto* dialog = dynamic_cast<tarvel::ui::DialogWidget*>(widget()))
            dialog->setDefaultId(static_cast<int>(wParam));
        // Returns TRUE even when the window is not a DialogWidget and nothing was stored.
        return TRUE;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // Only an unattached control is subclassed, so later exchanges leave it alone.
    if (control.m_hWnd == nullptr) control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

void DDX_Check(CDataExchange* pDX, int id, BOOL& value) {
    HWND control = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
    if (pDX->m_bSaveAndValidate) {
        // Only BST_CHECKED reads as TRUE; an indeterminate state becomes FALSE.
        value = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? TRUE : FALSE;
    } else {
        // Any nonzero value checks the box.
        SendMessageA(control, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}
