// The Save As dialog: title, proposed name, filter, and the full path chosen.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include "tests/support/ui/ui_driver.h"
#include "tests/ui/probe_dialog.h"

namespace tarvel::test {
namespace {

struct SaveCase {
    const char* name;
    const char* typed;  // what the user types over the proposal; nullptr keeps it
    bool existing;      // a file of the final name exists already
    const char* expected;
};

class SaveAs : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveAs, ReturnsTheFullPathWithoutAskingToOverwrite) {
    const SaveCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir(folder.path()).mkdir(QStringLiteral("子資料夾"));
    const QString expected = folder.path() + QLatin1Char('/') + QString::fromUtf8(c.expected);
    if (c.existing) {
        QFile file(expected);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray folderPath = folder.path().toUtf8();

    ProbeDialog dialog;
    QString title;
    QStringList filters;
    INT_PTR result = 0;
    CString path;
    dialog.whenRunning = [&](ProbeDialog& d) {
        CFileDialog save(FALSE, nullptr, "tarvel-office-2008.zip", OFN_HIDEREADONLY | OFN_NOVALIDATE,
                         "所有檔案 (*.*)|*.*||", &d);
        save.m_ofn.lpstrTitle = "選擇檔案儲存位置";
        save.m_ofn.lpstrInitialDir = folderPath.constData();
        int questions = 0;
        auto driver = WhenModal([&](QWidget* modal) {
            if (qobject_cast<QMessageBox*>(modal) != nullptr) {
                ++questions;  // an overwrite question: answer it so the test ends
                modal->close();
                return false;
            }
            auto* fileDialog = qobject_cast<QFileDialog*>(modal);
            if (fileDialog == nullptr) return false;
            title = fileDialog->windowTitle();
            filters = fileDialog->nameFilters();
            if (c.typed != nullptr) fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromUtf8(c.typed));
            static_cast<QDialog*>(fileDialog)->accept();  // what the Save button does
            return true;
        });
        result = save.DoModal();
        path = save.GetPathName();
        EXPECT_EQ(questions, 0);
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(title, QStringLiteral("選擇檔案儲存位置"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("所有檔案 (*.*) (*)")});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(QString::fromUtf8(path.GetString()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SaveAs,
    ::testing::Values(SaveCase{"proposed_name", nullptr, false, "tarvel-office-2008.zip"},
                      SaveCase{"existing_file_is_not_questioned", nullptr, true, "tarvel-office-2008.zip"},
                      SaveCase{"name_in_another_folder", "子資料夾/下載.zip", false, "子資料夾/下載.zip"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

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
