// CDialog: a modal dialog built from a dialog template held as data.
#pragma once

#include <memory>

#include "platform/ui/wnd.h"

class CDialog;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;  // TRUE: controls -> members; FALSE: members -> controls
    CWnd* m_pDlgWnd;
};

// Attaches `control` to dialog item `id` on the first exchange.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// A check box's state: reading gives 0 or 1 (BST_CHECKED).
void DDX_Check(CDataExchange* pDX, int id, BOOL& value);

namespace tarvel::ui {
struct ModalRun;
}

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the dialog, runs a nested modal loop until EndDialog, destroys
    // the window and returns EndDialog's result; -1 when it cannot be created.
    virtual INT_PTR DoModal();
    // Ends the modal loop with `result`; inside OnInitDialog the dialog is
    // then never shown.
    void EndDialog(int result);
    // Adds the template's initialisation data to its controls, then UpdateData(FALSE).
    virtual BOOL OnInitDialog();
    virtual void OnOK();      // UpdateData(TRUE), then EndDialog(IDOK)
    virtual void OnCancel();  // EndDialog(IDCANCEL)
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    UINT GetTemplateId() const { return m_nIDTemplate; }

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The owner of a modal run: the parent, else the application's main window.
    CWnd* FindModalOwner() const;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    friend struct tarvel::ui::ModalRun;
    int m_nModalResult = -1;
    bool m_endRequested = false;
    tarvel::ui::ModalRun* m_modalRun = nullptr;
};
