// A dialog on the sample template that records what reaches it, for tests.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/afx.h"
#include "tests/ui/sample_dialog_template.h"

namespace tarvel::test {
constexpr UINT WM_PROBE_RUN = WM_APP + 1;     // runs `whenRunning` inside the modal loop
constexpr UINT WM_PROBE_RECORD = WM_APP + 2;  // appends wParam to `record`

class ProbeDialog : public CDialog {
public:
    explicit ProbeDialog(CWnd* parent = nullptr) : CDialog(sample::kSampleDialogId, parent) {}
    // On another template (controls the sample's exchange names are then absent).
    ProbeDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

    std::function<void(ProbeDialog&)> whenInitialising;  // inside OnInitDialog, after the base
    std::function<void(ProbeDialog&)> whenRunning;       // once the modal loop runs
    std::vector<WPARAM> record;
    WPARAM endOn = ~WPARAM(0);  // a recorded value that ends the dialog with IDOK
    int selectionChanges = 0;
    int selectionSeen = CB_ERR;
    int checkClicks = 0;
    int cancelCalls = 0;
    int okCalls = 0;
    BOOL m_bVista = TRUE;
    CComboBox m_wndProducts;

    using CDialog::EndDialog;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnProbeRun(WPARAM, LPARAM);
    LRESULT OnProbeRecord(WPARAM wParam, LPARAM);
    void OnProductSelChange();
    void OnVistaClicked();

    DECLARE_MESSAGE_MAP()
};

// Adds a WM_CLOSE handler.
class ClosingProbeDialog : public ProbeDialog {
public:
    int closeCalls = 0;

protected:
    void OnClose();
    DECLARE_MESSAGE_MAP()
};
}  // namespace tarvel::test
