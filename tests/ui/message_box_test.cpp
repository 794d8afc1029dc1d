// Message boxes: caption, icon, buttons, owner and result.
#include <QAbstractButton>
#include <QMessageBox>

#include "tests/support/ui/ui_driver.h"
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {
namespace {

// One message box call. show makes the box inside the probe dialog and returns its Win32 answer,
// and click is the button pressed. The remaining fields are what the box must show and return.
struct BoxCase {
    const char* name;
    std::function<int(ProbeDialog&)> show;
    QString caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton click;
    int result;
};

class MessageBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxes, ShowCaptionIconAndButtonsAndReturnTheAnswer) {
    const BoxCase& c = GetParam();
    ProbeDialog dialog;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* owner = nullptr;
    int result = 0;
    dialog.whenRunning = [&](ProbeDialog& d) {
        // Records what the box shows before pressing c.click; any other modal is ignored.
        auto driver = WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return false;
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            owner = box->parentWidget();
            return ClickButton(box, c.click);
        });
        // c.show runs on the UI thread inside the probe's modal loop, while the driver answers
        // from the box's own loop.
        result = c.show(d);
        // Shown while the probe runs, so the probe's widget must own the box.
        EXPECT_EQ(owner, d.widget());
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(caption, c.caption);
    // The CRLF pairs in kText arrive as plain newlines.
    EXPECT_EQ(text, QStringLiteral("第一行\n\n第二行"));
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(result, c.result);
}

const char* const kText = "第一行\r\n\r\n第二行";

// Without a caption, both calls show the application name ui_tests. AfxMessageBox adds a Warning
// icon when the type names none, while CWnd::MessageBox then shows no icon.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxes,
    ::testing::Values(
        BoxCase{"afx_adds_the_exclamation_icon_and_the_app_name", [](ProbeDialog&) { return AfxMessageBox(kText); },
                QStringLiteral("ui_tests"), QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        BoxCase{"afx_keeps_a_given_icon",
                [](ProbeDialog&) { return AfxMessageBox(kText, MB_YESNO | MB_ICONINFORMATION); },
                QStringLiteral("ui_tests"), QMessageBox::Information, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No, IDNO},
        BoxCase{"afx_yes_no", [](ProbeDialog&) { return AfxMessageBox(kText, MB_YESNO); }, QStringLiteral("ui_tests"),
                QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, IDYES},
        BoxCase{
            "window_box_with_its_caption",
            [](ProbeDialog& d) { return d.MessageBox(kText, "準備建立 FTP 連線", MB_OKCANCEL | MB_ICONINFORMATION); },
            QStringLiteral("準備建立 FTP 連線"), QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel,
            QMessageBox::Cancel, IDCANCEL},
        BoxCase{"window_box_without_caption_or_icon", [](ProbeDialog& d) { return d.MessageBox(kText); },
                QStringLiteral("ui_tests"), QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, IDOK}),
    [](const ::testing::TestParamInfo<BoxCase>& testCase) { return std::string(testCase.param.name); });

TEST(MessageBoxButtons, SpeakTraditionalChinese) {
    QStringList texts;
    ProbeDialog dialog;
    dialog.whenRunning = [&](ProbeDialog& d) {
        auto driver = WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return false;
            // The texts are gathered before the click, while the buttons still exist.
            for (auto button : {QMessageBox::Ok, QMessageBox::Cancel}) texts << box->button(button)->text();
            return ClickButton(box, QMessageBox::Ok);
        });
        d.MessageBox("確認", nullptr, MB_OKCANCEL);
        d.EndDialog(IDOK);
    };
    dialog.DoModal();
    ASSERT_EQ(texts.size(), 2);
    // Checked with contains rather than equality, so mnemonic markers or other text around the
    // word still pass.
    EXPECT_TRUE(texts[0].contains(QStringLiteral("確定"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("取消"))) << texts[1].toStdString();
}

TEST(MessageBoxOwner, IsTheMainWindowOutsideModalDialogs) {
    // The application name is what the captions fall back to in the cases above.
    EXPECT_STREQ(AfxGetApp()->m_pszAppName, "ui_tests");
    // Starts non-null, so a driver that never ran leaves 1 here and fails the nullptr check.
    QWidget* owner = reinterpret_cast<QWidget*>(1);
    auto driver = WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return false;
        owner = box->parentWidget();
        return ClickButton(box, QMessageBox::Ok);
    });
    // No probe dialog is running here, so there is no modal dialog to own the box.
    EXPECT_EQ(AfxMessageBox("沒有主視窗"), IDOK);
    EXPECT_EQ(owner, nullptr);
}
}  // namespace
}  // namespace tarvel::test
