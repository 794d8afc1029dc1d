// Dialogs built from templates: the modal run, the keyboard and close box,
// notifications, data exchange and the dialog-unit geometry.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "platform/ui/dialog_units.h"
#include "platform/ui/window_record.h"
#include "tests/support/ui/ui_driver.h"
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {
namespace {

// Counts Show events on the widget it is installed on. Returning false lets each event reach the
// widget unchanged.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        return false;
    }
};

// The parameter is the code passed to EndDialog during initialisation, including a non-button
// value (42).
class EndInsideInit : public ::testing::TestWithParam<int> {};

// Ending during initialisation must return that code from DoModal, never show the widget, leave
// m_hWnd null and never call whenRunning.
TEST_P(EndInsideInit, DoModalReturnsTheCodeAndTheDialogIsNeverShown) {
    ProbeDialog dialog;
    ShowCounter counter;
    bool ranAfterInit = false;
    dialog.whenInitialising = [&](ProbeDialog& d) {
        d.widget()->installEventFilter(&counter);
        d.EndDialog(GetParam());
    };
    dialog.whenRunning = [&](ProbeDialog&) { ranAfterInit = true; };
    EXPECT_EQ(dialog.DoModal(), GetParam());
    EXPECT_EQ(counter.shows, 0);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    ProcessEventsFor(50);  // the message posted during the initialisation finds no window
    EXPECT_FALSE(ranAfterInit);
}

INSTANTIATE_TEST_SUITE_P(Codes, EndInsideInit, ::testing::Values(IDCANCEL, IDOK, 42));

// No template numbered 4242 exists, so DoModal fails with -1 instead of running.
TEST(Dialog, UnknownTemplateCannotBeCreated) {
    CDialog dialog(4242);
    EXPECT_EQ(dialog.DoModal(), -1);
}

// act runs on the live dialog. The dialog must then return result, with the given counts of
// cancelCalls, okCalls and closeCalls.
struct EndingCase {
    const char* name;
    bool withCloseHandler;
    std::function<void(QDialog*)> act;
    INT_PTR result;
    int cancels;
    int oks;
    int closes;
};

class DialogEnding : public ::testing::TestWithParam<EndingCase> {};

// Finds a push button by its caption and returns nullptr when none matches.
QPushButton* ButtonWithText(QWidget* dialog, const QString& text) {
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

TEST_P(DialogEnding, EndsThroughTheFrameworkPaths) {
    const EndingCase& c = GetParam();
    // Both dialogs are built but only one runs. closeCalls is always read from closing, so it
    // stays 0 in the cases that run plain.
    ClosingProbeDialog closing;
    ProbeDialog plain;
    ProbeDialog& dialog = c.withCloseHandler ? closing : plain;
    dialog.whenRunning = [&](ProbeDialog& d) { c.act(static_cast<QDialog*>(d.widget())); };
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.cancelCalls, c.cancels);
    EXPECT_EQ(dialog.okCalls, c.oks);
    EXPECT_EQ(closing.closeCalls, c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DialogEnding,
    ::testing::Values(
        EndingCase{"escape_cancels", false, [](QDialog* w) { PressKey(w, Qt::Key_Escape); }, IDCANCEL, 1, 0, 0},
        EndingCase{"enter_runs_the_default_button", false, [](QDialog* w) { PressKey(w, Qt::Key_Return); }, IDOK, 0, 1,
                   0},
        EndingCase{"enter_on_a_focused_button_runs_that_button", false,
                   [](QDialog* w) {
                       // With Cancel focused, Return goes to that button rather than the default
                       // OK, so the run ends with IDCANCEL.
                       QPushButton* cancel = ButtonWithText(w, QStringLiteral("取消"));
                       cancel->setFocus();
                       QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                       QApplication::sendEvent(cancel, &press);
                   },
                   IDCANCEL, 1, 0, 0},
        EndingCase{"close_box_without_handler_cancels", false, [](QDialog* w) { w->close(); }, IDCANCEL, 1, 0, 0},
        EndingCase{"close_box_goes_to_the_wm_close_handler", true, [](QDialog* w) { w->close(); }, 101, 0, 0, 1},
        EndingCase{"qt_reject_is_cancel", false, [](QDialog* w) { w->reject(); }, IDCANCEL, 1, 0, 0},
        EndingCase{"clicking_ok", false, [](QDialog* w) { ButtonWithText(w, QStringLiteral("確定"))->click(); }, IDOK,
                   0, 1, 0}),
    [](const ::testing::TestParamInfo<EndingCase>& testCase) { return std::string(testCase.param.name); });

// While Cancel is disabled, close() is ignored: the dialog stays visible and ends only through
// EndDialog(7), with no OnCancel.
TEST(Dialog, CloseBoxDoesNothingWhileTheCancelButtonIsDisabled) {
    ProbeDialog dialog;
    dialog.whenRunning = [](ProbeDialog& d) {
        d.GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
        d.widget()->close();
        EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
        d.EndDialog(7);
    };
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_EQ(dialog.cancelCalls, 0);
}

TEST(Dialog, SettingTheSelectionSendsNoNotificationButTheUsersChoiceDoes) {
    ProbeDialog dialog;
    dialog.whenRunning = [](ProbeDialog& d) {
        EXPECT_EQ(d.m_wndProducts.GetCount(), sample::kProductCount);
        EXPECT_EQ(d.m_wndProducts.GetCurSel(), CB_ERR);
        CString second;
        d.m_wndProducts.GetLBText(1, second);
        EXPECT_EQ(second, "文書大師 標準版");

        // CB_SETCURSEL returns the index it set and raises no selection-change notification.
        // SelectComboIndexAsUser raises exactly one.
        EXPECT_EQ(d.m_wndProducts.SendMessage(CB_SETCURSEL, 2), 2);
        EXPECT_EQ(d.m_wndProducts.GetCurSel(), 2);
        EXPECT_EQ(d.selectionChanges, 0);

        SelectComboIndexAsUser(d.m_wndProducts, 3);
        EXPECT_EQ(d.selectionChanges, 1);
        EXPECT_EQ(d.selectionSeen, 3);  // the handler already sees the new selection
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// m_bVista starts TRUE. UpdateData(TRUE) copies the control into the member, UpdateData(FALSE) the
// member into the control. Each click flips the box and calls the handler once.
TEST(Dialog, CheckBoxExchangeRoundTrips) {
    ProbeDialog dialog;
    dialog.whenRunning = [](ProbeDialog& d) {
        auto* box = qobject_cast<QCheckBox*>(d.GetDlgItem(sample::kVistaCheck)->widget());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked());  // TRUE went into the control at initialisation
        box->click();
        EXPECT_EQ(d.checkClicks, 1);
        d.UpdateData(TRUE);
        EXPECT_EQ(d.m_bVista, FALSE);
        box->click();
        d.UpdateData(TRUE);
        // A checked box reads back as 1.
        EXPECT_EQ(d.m_bVista, 1);
        d.m_bVista = FALSE;
        d.UpdateData(FALSE);
        EXPECT_FALSE(box->isChecked());
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(Dialog, ControlsFollowTheirTemplateStyles) {
    ProbeDialog dialog;
    dialog.whenRunning = [](ProbeDialog& d) {
        EXPECT_FALSE(d.GetDlgItem(sample::kHiddenStatus)->IsWindowVisible());
        EXPECT_TRUE(d.GetDlgItem(sample::kRateText)->IsWindowVisible());
        EXPECT_FALSE(d.GetDlgItem(sample::kDisabledButton)->IsWindowEnabled());
        // Focus starts on the first tab stop in template order, the product list.
        EXPECT_EQ(d.widget()->focusWidget(), d.m_wndProducts.widget());  // the first tab stop
        CString caption;
        d.GetWindowText(caption);
        EXPECT_EQ(caption, "範例對話方塊");
        d.GetDlgItem(sample::kHiddenStatus)->ShowWindow(SW_SHOW);
        EXPECT_TRUE(d.GetDlgItem(sample::kHiddenStatus)->IsWindowVisible());
        EXPECT_EQ(d.GetDlgItem(sample::kHiddenStatus)->GetDlgCtrlID(), sample::kHiddenStatus);
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(Dialog, TabMovesThroughTheTabStopsInTemplateOrder) {
    ProbeDialog dialog;
    std::vector<int> order;
    dialog.whenRunning = [&](ProbeDialog& d) {
        for (int i = 0; i < 4; ++i) {
            QWidget* focused = d.widget()->focusWidget();
            ASSERT_NE(focused, nullptr);
            HWND control = tarvel::ui::HandleOfWidget(focused);
            // A focused widget without a handle records 0, which can match no expected ID.
            order.push_back(control != nullptr ? GetDlgCtrlID(control) : 0);
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(focused, &tab);
        }
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The disabled button is skipped.
    EXPECT_EQ(order, (std::vector<int>{sample::kProductList, sample::kVistaCheck, IDOK, IDCANCEL}));
}

// Products that fall halfway round away from zero: 411*6/4 = 616.5 gives 617, 7*6/4 = 10.5 gives
// 11, and -10.5 gives -11. 9*15/8 = 16.875 gives 17, and exact quotients such as 28 stay as they
// are.
TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    };
    for (const Case& c : {Case{411, 6, 4, 617}, Case{178, 13, 8, 289}, Case{7, 6, 4, 11}, Case{-7, 6, 4, -11},
                          Case{14, 16, 8, 28}, Case{9, 15, 8, 17}, Case{0, 7, 4, 0}}) {
        EXPECT_EQ(tarvel::ui::MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
    }
}

TEST(DialogUnits, TemplateGeometryScalesWithTheDialogFont) {
    const QFont font = tarvel::ui::DialogFont("MS Sans Serif", 8);
    // The requested face resolves to Noto Sans CJK TC, so the base units below come from that
    // font.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK TC"));
    const tarvel::ui::DialogBaseUnits base = tarvel::ui::BaseUnitsOf(font);
    // An 8-point face at 96 dpi: about 6 pixels per average letter and a
    // CJK face's tall line.
    EXPECT_GE(base.cx, 5);
    EXPECT_LE(base.cx, 8);
    EXPECT_GE(base.cy, 12);
    EXPECT_LE(base.cy, 18);

    ProbeDialog dialog;
    dialog.whenRunning = [&](ProbeDialog& d) {
        CRect client;
        d.GetClientRect(&client);
        // Horizontal dialog units scale by cx/4 and vertical ones by cy/8. With cx = 6, the
        // 220-unit width becomes 330 pixels.
        EXPECT_EQ(client.Width(), tarvel::ui::MulDiv(220, base.cx, 4));
        EXPECT_EQ(client.Height(), tarvel::ui::MulDiv(152, base.cy, 8));
        // Static text 1007: 52, 118, 100 x 10 dialog units.
        const QRect rate = d.GetDlgItem(sample::kRateText)->widget()->geometry();
        EXPECT_EQ(rate, QRect(tarvel::ui::MulDiv(52, base.cx, 4), tarvel::ui::MulDiv(118, base.cy, 8),
                              tarvel::ui::MulDiv(100, base.cx, 4), tarvel::ui::MulDiv(10, base.cy, 8)));
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// While the inner dialog runs, its owner is disabled; DoModal re-enables it before returning.
TEST(Dialog, OwnerIsDisabledWhileANestedDialogRuns) {
    ProbeDialog outer;
    BOOL outerEnabledInside = TRUE;
    outer.whenRunning = [&](ProbeDialog& o) {
        ProbeDialog inner(&o);
        inner.whenRunning = [&](ProbeDialog& i) {
            outerEnabledInside = o.IsWindowEnabled();
            i.EndDialog(IDOK);
        };
        EXPECT_EQ(inner.DoModal(), IDOK);
        EXPECT_TRUE(o.IsWindowEnabled());
        o.EndDialog(IDOK);
    };
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_FALSE(outerEnabledInside);
}
}  // namespace
}  // namespace tarvel::test
