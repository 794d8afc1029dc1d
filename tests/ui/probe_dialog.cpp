/*
 * Implements the probe dialog. Its message map routes the two probe messages, the product combo's
 * selection change and the check box click to handlers that count or record what arrives.
 * OnInitDialog runs whenInitialising at once but posts WM_PROBE_RUN, so whenRunning starts only
 * once the modal loop pumps messages. OnProbeRecord appends each value, ends the dialog with IDOK
 * on endOn, and answers the value plus one.
 */
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
    ON_MESSAGE(WM_PROBE_RUN, &ProbeDialog::OnProbeRun)
#if defined(__clang__)  // clang has no bare member name extension
    ON_MESSAGE(WM_PROBE_RECORD, &ProbeDialog::OnProbeRecord)
#else
    ON_MESSAGE(WM_PROBE_RECORD, OnProbeRecord)  // the bare member name form (gcc's -fms-extensions)
#endif
    ON_CBN_SELCHANGE(sample::kProductList, &ProbeDialog::OnProductSelChange)
#if defined(__clang__)
    ON_BN_CLICKED(sample::kVistaCheck, &ProbeDialog::OnVistaClicked)
#else
    ON_BN_CLICKED(sample::kVistaCheck, OnVistaClicked)
#endif
END_MESSAGE_MAP()

BOOL ProbeDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (whenInitialising) whenInitialising(*this);
    if (whenRunning) PostMessage(WM_PROBE_RUN);
    return TRUE;
}

void ProbeDialog::OnCancel() {
    ++cancelCalls;
    CDialog::OnCancel();
}

void ProbeDialog::OnOK() {
    ++okCalls;
    CDialog::OnOK();
}

void ProbeDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, sample::kProductList, m_wndProducts);
    DDX_Check(pDX, sample::kVistaCheck, m_bVista);
}

LRESULT ProbeDialog::OnProbeRun(WPARAM, LPARAM) {
    whenRunning(*this);
    return 0;
}

LRESULT ProbeDialog::OnProbeRecord(WPARAM wParam, LPARAM) {
    record.push_back(wParam);
    if (wParam == endOn) EndDialog(IDOK);
    // A value of 7 is answered with 8. A live window answers 0 only for the largest WPARAM, so a 0
    // answer marks a window that is gone.
    return static_cast<LRESULT>(wParam) + 1;
}

void ProbeDialog::OnProductSelChange() {
    ++selectionChanges;
    selectionSeen = static_cast<int>(m_wndProducts.SendMessage(CB_GETCURSEL));
}

void ProbeDialog::OnVistaClicked() { ++checkClicks; }

BEGIN_MESSAGE_MAP(ClosingProbeDialog, ProbeDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

void ClosingProbeDialog::OnClose() {
    ++closeCalls;
    // The first close ends the dialog with 101, a second with 102.
    EndDialog(100 + closeCalls);
}
}  // namespace tarvel::test
