// The Save As dialog: title, proposed name, filter, and the full path chosen;
// a choice the system or the caller's buffer cannot take is refused with a
// message while the dialog stays open.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <array>
#include <string>

#include "platform/ui/chosen_path_check.h"
#include "platform/ui/win_app.h"

#include "tests/support/ui/ui_driver.h"
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {
namespace {

// Each of the seven folder names is 12 three-byte UTF-8 characters plus a slash, 37 bytes, so 259
// bytes for all seven. The file name adds 8 such characters and .zip, 28 bytes, giving a relative
// path of 287 bytes.
constexpr const char* kDeepChinesePath =
    "第一層軟體下載資料夾名稱/第二層軟體下載資料夾名稱/第三層軟體下載資料夾名稱/"
    "第四層軟體下載資料夾名稱/第五層軟體下載資料夾名稱/第六層軟體下載資料夾名稱/"
    "第七層軟體下載資料夾名稱/長路徑的下載套件.zip";
static_assert(std::char_traits<char>::length(kDeepChinesePath) > 260);  // with the folder about 300

// One Save As choice. The name labels the generated test, and expected is the path, relative to
// the temporary folder, that GetPathName must return.
struct SaveCase {
    const char* name;
    const char* typed;  // what the user types over the proposal; nullptr keeps it
    bool existing;      // a file of the final name exists already
    const char* expected;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveAs : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveAs, ReturnsTheFullPathWithoutAskingToOverwrite) {
    const SaveCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString expected = folder.path() + QLatin1Char('/') + QString::fromUtf8(c.expected);
    // The folders above the expected file are created first, so the typed subfolder and the seven
    // deep levels already exist when the dialog takes them.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(expected).path()));
    // Only the existing-file case leaves an empty file here. The QFile closes at the end of the
    // block, before the dialog opens.
    if (c.existing) {
        QFile file(expected);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Kept in a variable because lpstrInitialDir points into it for the whole DoModal call.
    const QByteArray folderPath = folder.path().toUtf8();

    ProbeDialog dialog;
    QString title;
    QStringList filters;
    INT_PTR result = 0;
    CString path;
    // Runs inside the probe dialog's modal loop, so the Save As dialog has a live owner window d.
    dialog.whenRunning = [&](ProbeDialog& d) {
        // FALSE asks for a save dialog. The filter uses MFC's bar-separated form, description then
        // pattern, ended by a double bar.
        CFileDialog save(FALSE, nullptr, "tarvel-office-2008.zip", OFN_HIDEREADONLY | OFN_NOVALIDATE,
                         "所有檔案 (*.*)|*.*||", &d);
        save.m_ofn.lpstrTitle = "選擇檔案儲存位置";
        save.m_ofn.lpstrInitialDir = folderPath.constData();
        int questions = 0;
        // The driver sees each modal widget. Returning false leaves it waiting for the next one;
        // returning true finishes it.
        auto driver = WhenModal([&](QWidget* modal) {
            // Any message box here can only be a question raised by the dialog itself, so it is
            // counted and closed while the driver keeps waiting for the file dialog.
            if (qobject_cast<QMessageBox*>(modal) != nullptr) {
                ++questions;  // an overwrite question: answer it so the test ends
                modal->close();
                return false;
            }
            auto* fileDialog = qobject_cast<QFileDialog*>(modal);
            if (fileDialog == nullptr) return false;
            title = fileDialog->windowTitle();
            filters = fileDialog->nameFilters();
            // Setting the text of Qt's fileNameEdit line edit replaces the proposed name. Here it
            // holds a relative path, which the expected value resolves against the initial folder.
            if (c.typed != nullptr)
                fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromUtf8(c.typed));
            static_cast<QDialog*>(fileDialog)->accept();  // what the Save button does
            return true;
        });
        // DoModal runs the file dialog's own loop, in which the driver answers. GetPathName is
        // read only after DoModal returns.
        result = save.DoModal();
        path = save.GetPathName();
        EXPECT_EQ(questions, 0);
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(title, QStringLiteral("選擇檔案儲存位置"));
    // The MFC pair becomes one Qt name filter: the description is kept and the pattern *.* is
    // shown as (*).
    EXPECT_EQ(filters, QStringList{QStringLiteral("所有檔案 (*.*) (*)")});
    EXPECT_EQ(result, IDOK);
    // GetPathName's bytes are read as UTF-8, so the Chinese folder names must come back unchanged.
    EXPECT_EQ(QString::fromUtf8(path.GetString()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SaveAs,
    ::testing::Values(SaveCase{"proposed_name", nullptr, false, "tarvel-office-2008.zip"},
                      SaveCase{"existing_file_is_not_questioned", nullptr, true, "tarvel-office-2008.zip"},
                      SaveCase{"name_in_another_folder", "子資料夾/下載.zip", false, "子資料夾/下載.zip"},
                      SaveCase{"deep_folders_of_chinese_names", kDeepChinesePath, false, kDeepChinesePath}),
    [](const ::testing::TestParamInfo<SaveCase>& testCase) { return std::string(testCase.param.name); });

// A choice the system cannot use (or the caller's own buffer cannot hold):
// a message naming the problem, the dialog stays open, another name is taken.
struct RefusalCase {
    const char* name;
    QString typed;       // the refused choice, relative to the folder
    DWORD callerBuffer;  // bytes of a buffer the caller supplies; 0: the dialog's own
    // A piece of text the refusal message must contain.
    const char* mentions;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SaveAsRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SaveAsRefusal, ExplainsAndKeepsTheDialogOpenForAnotherName) {
    const RefusalCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray folderPath = folder.path().toUtf8();
    const QString good = folder.path() + QStringLiteral("/a.zip");

    ProbeDialog dialog;
    // Zeroed 64 bytes. When a case asks for a caller buffer, lpstrFile points here and nMaxFile
    // limits the chosen path to that size.
    std::array<char, 64> callerBuffer{};
    INT_PTR result = 0;
    CString path;
    QString caption, message;
    // The first file dialog seen. It is compared later to show that the same dialog is still open
    // after the message.
    QFileDialog* first = nullptr;
    bool reopenedSame = false;
    dialog.whenRunning = [&](ProbeDialog& d) {
        CFileDialog save(FALSE, nullptr, "a.zip", OFN_HIDEREADONLY | OFN_NOVALIDATE, "所有檔案 (*.*)|*.*||", &d);
        save.m_ofn.lpstrTitle = "選擇檔案儲存位置";
        save.m_ofn.lpstrInitialDir = folderPath.constData();
        if (c.callerBuffer != 0) {
            ASSERT_LE(c.callerBuffer, callerBuffer.size());
            save.m_ofn.lpstrFile = callerBuffer.data();
            save.m_ofn.nMaxFile = c.callerBuffer;
        }
        // The steps run in order: 0 types the refused name, 1 reads and closes the message, 2
        // types a good name. Modals arriving in any other order are ignored.
        int step = 0;
        auto driver = WhenModal([&](QWidget* modal) {
            auto* fileDialog = qobject_cast<QFileDialog*>(modal);
            auto* box = qobject_cast<QMessageBox*>(modal);
            auto* name =
                fileDialog != nullptr ? fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (step == 0 && name != nullptr) {  // the refused choice
                first = fileDialog;
                name->setText(c.typed);
                // Queued, so accept runs from the event loop after this callback returns, instead
                // of opening the refusal message inside it.
                QMetaObject::invokeMethod(fileDialog, "accept", Qt::QueuedConnection);
                ++step;
            } else if (step == 1 && box != nullptr) {
                caption = box->windowTitle();
                message = box->text();
                SaveScreenshot(box, QStringLiteral("save_as_refused_%1").arg(QString::fromUtf8(c.name)));
                ClickButton(box, QMessageBox::Ok);
                ++step;
            } else if (step == 2 && name != nullptr) {  // still open: a good name now
                reopenedSame = fileDialog == first;
                name->setText(QStringLiteral("a.zip"));
                QMetaObject::invokeMethod(fileDialog, "accept", Qt::QueuedConnection);
                // This is the only place that returns true, so driver->done() below holds only if
                // all three steps ran.
                return true;
            }
            return false;
        });
        result = save.DoModal();
        path = save.GetPathName();
        EXPECT_TRUE(driver->done());
        d.EndDialog(IDOK);
    };
    dialog.DoModal();
    EXPECT_EQ(caption, QString::fromStdString(tarvel::ui::ApplicationName()));
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.mentions))) << message.toStdString();
    EXPECT_TRUE(reopenedSame);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(QString::fromUtf8(path.GetString()), good);
}

// Worked sizes: 90 copies of 名 are 270 UTF-8 bytes before .zip. Each of the 17 folders of 250 d's
// stays under 255 bytes, but 17 times 251 plus a.zip is 4272 bytes. 20 copies of 長 plus .zip are
// 64 bytes, which already fills the 64-byte caller buffer before the folder path is added.
INSTANTIATE_TEST_SUITE_P(
    Choices, SaveAsRefusal,
    ::testing::Values(
        // 90 Chinese characters: 274 bytes, though only 94 characters.
        RefusalCase{"name_over_255_bytes", QStringLiteral("名").repeated(90) + QStringLiteral(".zip"), 0, "名稱太長"},
        RefusalCase{"path_over_4095_bytes",
                    (QString(250, QLatin1Char('d')) + QLatin1Char('/')).repeated(17) + QStringLiteral("a.zip"), 0,
                    "4095"},
        RefusalCase{"longer_than_the_callers_buffer", QStringLiteral("長").repeated(20) + QStringLiteral(".zip"), 64,
                    "本程式"}),
    [](const ::testing::TestParamInfo<RefusalCase>& testCase) { return std::string(testCase.param.name); });

// Rejecting the dialog, as Cancel does, makes DoModal answer IDCANCEL.
TEST(SaveAsCancel, ReturnsCancel) {
    ProbeDialog dialog;
    INT_PTR result = 0;
    dialog.whenRunning = [&](ProbeDialog& d) {
        CFileDialog save(FALSE, nullptr, "a.zip", OFN_HIDEREADONLY | OFN_NOVALIDATE, "所有檔案 (*.*)|*.*||", &d);
        auto driver = WhenModal([](QWidget* modal) {
            auto* fileDialog = qobject_cast<QFileDialog*>(modal);
            if (fileDialog == nullptr) return false;
            fileDialog->reject();
            return true;
        });
        result = save.DoModal();
        d.EndDialog(IDOK);
    };
    dialog.DoModal();
    EXPECT_EQ(result, IDCANCEL);
}
}  // namespace
}  // namespace tarvel::test

namespace tarvel::test {
namespace {

// The refused name is quoted as it stands, even where it looks like a placeholder.
TEST(SaveAsRefusalText, QuotesANameWithPercentSignsAsItIs) {
    // The prefix is 10 bytes and the 260 x's bring the final component to 270 bytes, the count the
    // message must name.
    const QByteArray name = QByteArray("100%2off%5") + QByteArray(260, 'x');
    const QString text = ui::ChosenPathProblem("/tmp/" + name, 4096);
    // The quote mark is followed directly by the name's start, so %2 and %5 must come through
    // unreplaced.
    EXPECT_TRUE(text.contains(QStringLiteral("「100%2off%5x"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("255 個位元組"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("270 個位元組"))) << text.toStdString();
}

}  // namespace
}  // namespace tarvel::test
