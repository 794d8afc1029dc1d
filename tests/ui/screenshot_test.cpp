// Pictures of real dialogs with Chinese texts, saved under the build tree
// (screenshots/), and a check that every static text fits its rectangle.
#include <QFileInfo>
#include <QLabel>

#include "platform/ui/dialog_template.h"
#include "tests/support/ui/ui_driver.h"
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {
namespace {

// Skips empty and hidden labels, such as kHiddenStatus. Word-wrapped labels are measured at their
// current width. Other labels must fit their size hint in both height and width. Failure messages
// name the label's text.
void ExpectTextsFit(QWidget* dialog) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(dialog)) continue;
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_LE(needed, label->height()) << label->text().toStdString();
        if (!label->wordWrap()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        }
    }
}

// The checks run inside whenRunning while DoModal's loop is active. EndDialog(IDOK) ends that
// loop, so a DoModal result of IDOK shows the callback ran to its end.
TEST(Screenshot, SampleDialogWithChineseTexts) {
    ProbeDialog dialog;
    QString saved;
    dialog.whenRunning = [&](ProbeDialog& d) {
        d.m_wndProducts.SetCurSel(1);
        d.GetDlgItem(sample::kRateText)->SetWindowText("12.5 KB/秒");
        SendMessageA(::GetDlgItem(d, sample::kProgress), PBM_SETPOS, 40, 0);
        ProcessEventsFor(100);
        ExpectTextsFit(d.widget());
        saved = SaveScreenshot(d.widget(), QStringLiteral("sample_dialog"));
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // QFileInfo gives size 0 both for a missing file and for an empty path, so this fails when no
    // picture was written.
    EXPECT_GT(QFileInfo(saved).size(), 0);
}

// The program's own dialogs, when their templates are part of this build.
class ProgramDialog : public ::testing::TestWithParam<UINT> {};

// Posting WM_PROBE_RUN from OnInitDialog delays the callback until the modal loop dispatches
// messages, after initialisation has returned.
class PlainDialog : public CDialog {
public:
    explicit PlainDialog(UINT id) : CDialog(id) {}
    // This must be set before DoModal, because OnRun calls it without checking.
    std::function<void(PlainDialog&)> whenRunning;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_PROBE_RUN);
        return TRUE;
    }

protected:
    LRESULT OnRun(WPARAM, LPARAM) {
        whenRunning(*this);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PlainDialog, CDialog)
#if defined(__clang__)  // clang has no bare member name extension
    ON_MESSAGE(WM_PROBE_RUN, &PlainDialog::OnRun)
#else
    ON_MESSAGE(WM_PROBE_RUN, OnRun)
#endif
END_MESSAGE_MAP()

TEST_P(ProgramDialog, Screenshot) {
    // The template may not be part of this build, so the test skips instead of creating a dialog
    // with no template.
    if (tarvel::FindDialogTemplate(GetParam()) == nullptr) GTEST_SKIP() << "template not in this build";
    PlainDialog dialog(GetParam());
    QString saved;
    dialog.whenRunning = [&](PlainDialog& d) {
        // ::GetDlgItem returns null when the dialog has no control 1010, and then this step is
        // skipped.
        if (HWND list = ::GetDlgItem(d, 1010)) SendMessageA(list, CB_SETCURSEL, 0, 0);
        ProcessEventsFor(100);
        ExpectTextsFit(d.widget());
        saved = SaveScreenshot(d.widget(), QStringLiteral("dialog_%1").arg(GetParam()));
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_GT(QFileInfo(saved).size(), 0);
}

// Each value becomes its own test instance, so 102 and 139 pass or skip independently.
INSTANTIATE_TEST_SUITE_P(Templates, ProgramDialog, ::testing::Values(102u, 139u));
}  // namespace
}  // namespace tarvel::test
