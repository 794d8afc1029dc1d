// Thin wrappers over the controls a dialog template creates; every call is a
// window message to the control.
#pragma once

#include "platform/ui/wnd.h"

class CStatic : public CWnd {};

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
};

class CComboBox : public CWnd {
public:
    int AddString(LPCSTR text);
    int GetCurSel() const;
    int SetCurSel(int index);  // sends no CBN_SELCHANGE
    int GetCount() const;
    void GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const;
    void ResetContent();
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int position);  // returns the previous position
    int GetPos() const;
};

class CAnimateCtrl : public CWnd {
public:
    BOOL Open(UINT clipId);  // clip resource :/res/avi/<id>.avi
    BOOL Play(UINT from, UINT to, UINT repeat);
    BOOL Stop();
    void Close();
};
