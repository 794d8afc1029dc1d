/*
 * Wraps the common controls, each method sending one message to the control's m_hWnd and passing
 * its result back as an int or BOOL. Where a message packs two values into one parameter, such as
 * a range or frame span, the wrapper narrows each value to 16 bits first. GetLBText asks for the
 * item's length and then its text, so callers get the text without managing a buffer.
 */
#include "platform/ui/controls.h"

#include <vector>

#include "platform/ui/window_api.h"

int CButton::GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }

void CButton::SetCheck(int check) { ::SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }

int CComboBox::AddString(LPCSTR text) {
    return static_cast<int>(::SendMessageA(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CComboBox::GetCurSel() const { return static_cast<int>(::SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0)); }

int CComboBox::SetCurSel(int index) {
    return static_cast<int>(::SendMessageA(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int CComboBox::GetCount() const { return static_cast<int>(::SendMessageA(m_hWnd, CB_GETCOUNT, 0, 0)); }

int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(::SendMessageA(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
}

void CComboBox::GetLBText(int index, CString& text) const {
    // CB_ERR, a negative length for an index out of range, leaves `text` empty rather than sizing
    // a buffer from it.
    const int length = GetLBTextLen(index);
    if (length < 0) {
        text.Empty();
        return;
    }
    // One extra byte holds the terminator that CB_GETLBTEXT writes after the `length` characters.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    // Exactly `length` characters are taken, so the terminator is not copied into the string.
    text = CString(buffer.data(), length);
}

void CComboBox::ResetContent() { ::SendMessageA(m_hWnd, CB_RESETCONTENT, 0, 0); }

// Each bound is cast to WORD and packed into one LPARAM, so a negative bound such as -5 travels as
// 0xFFFB in its half.
void CProgressCtrl::SetRange(short lower, short upper) {
    ::SendMessageA(m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    PBRANGE range{0, 0};
    ::SendMessageA(m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    lower = range.iLow;
    upper = range.iHigh;
}

int CProgressCtrl::SetPos(int position) {
    return static_cast<int>(::SendMessageA(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0));
}

int CProgressCtrl::GetPos() const { return static_cast<int>(::SendMessageA(m_hWnd, PBM_GETPOS, 0, 0)); }

BOOL CAnimateCtrl::Open(UINT clipId) {
    return static_cast<BOOL>(::SendMessageA(m_hWnd, ACM_OPEN, 0, static_cast<LPARAM>(clipId)));
}

// The repeat count goes in wParam; `from` and `to` are cut to 16 bits each and packed into lParam.
BOOL CAnimateCtrl::Play(UINT from, UINT to, UINT repeat) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, ACM_PLAY, repeat, MAKELPARAM(static_cast<WORD>(from), static_cast<WORD>(to))));
}

BOOL CAnimateCtrl::Stop() { return static_cast<BOOL>(::SendMessageA(m_hWnd, ACM_STOP, 0, 0)); }

// Close sends ACM_OPEN with a zero clip, the Win32 way of closing the open clip.
void CAnimateCtrl::Close() { ::SendMessageA(m_hWnd, ACM_OPEN, 0, 0); }
