/*
 * Shows Qt's widget-based file dialog, configured from m_ofn as an OPENFILENAME-style caller fills
 * it. CheckingFileDialog refuses a path that ChosenPathProblem objects to, given the caller's
 * buffer size. It checks in its own accept() and DoModal checks again after exec returns, so every
 * path written back has passed the check. The chosen absolute path, encoded as UTF-8, is copied
 * into m_ofn.lpstrFile with its terminator.
 */
#include "platform/ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <cstring>

#include "platform/ui/application.h"
#include "platform/ui/chosen_path_check.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/modal_stack.h"
#include "platform/ui/win_app.h"

namespace {
// "desc|pattern|desc|pattern||" -> Qt name filters. A pattern "*.*" means
// every file, as it does on Windows.
QStringList NameFilters(const QString& filter) {
    // "Text|*.txt;*.log|All|*.*||" yields "Text (*.txt *.log)" and "All (*)".
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i];
        // An empty description is the "||" that ends the filter; a description without a pattern
        // after it is dropped.
        if (description.isEmpty()) break;
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        // The patterns Qt filters by go in a last pair of parentheses, which
        // the dialog hides (HideNameFilterDetails); the user sees the description.
        result << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

// A relative name is resolved against the current directory.
QByteArray AbsoluteUtf8(const QString& file) { return QFileInfo(file).absoluteFilePath().toUtf8(); }

// A file dialog that refuses a choice its caller could not use: it says why
// and stays open, as desktop file dialogs do, for the user to choose again.
class CheckingFileDialog : public QFileDialog {
public:
    CheckingFileDialog(QWidget* parent, std::size_t bufferBytes) : QFileDialog(parent), m_bufferBytes(bufferBytes) {}

    QString ProblemWith(const QByteArray& path) const { return tarvel::ui::ChosenPathProblem(path, m_bufferBytes); }

    void Explain(const QString& problem) {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(tarvel::ui::ApplicationName()), problem,
                        QMessageBox::Ok, this);
        // Plain text, so characters in a path are not read as markup.
        box.setTextFormat(Qt::PlainText);
        box.setFont(tarvel::ui::DialogFont(nullptr, tarvel::ui::kDefaultDialogPointSize));
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }

    void accept() override {
        // Only the first selected file is checked.
        const QStringList files = selectedFiles();
        // A folder is opened by the dialog itself, not chosen.
        if (!files.isEmpty() && !QFileInfo(files.first()).isDir()) {
            const QString problem = ProblemWith(AbsoluteUtf8(files.first()));
            if (!problem.isEmpty()) {
                Explain(problem);
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    std::size_t m_bufferBytes;
};
}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* parent)
    : CDialog(0, parent), m_ofn{}, m_bOpenFileDialog(openFileDialog), m_strFilter(filter), m_strDefExt(defExt) {
    m_ofn.lStructSize = sizeof(m_ofn);
    // The framework adds its hook, the explorer style and resizing.
    m_ofn.Flags = flags | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING;
    if (fileName != nullptr) {
        // A longer name is cut to one byte less than the buffer.
        const size_t length = std::min(std::strlen(fileName), m_szFileName.size() - 1);
        std::memcpy(m_szFileName.data(), fileName, length);
    }
    m_ofn.lpstrFile = m_szFileName.data();
    m_ofn.nMaxFile = kFileDialogBufferSize;
    // These point into the member strings, so they stay valid as long as this object lives; an
    // empty string becomes nullptr.
    m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString();
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
}

INT_PTR CFileDialog::DoModal() {
    tarvel::ui::EnsureApplication();
    CWnd* owner = FindModalOwner();
    QWidget* ownerWidget = owner != nullptr ? owner->widget() : nullptr;
    // Covers a caller that cleared lpstrFile after construction.
    if (m_ofn.lpstrFile == nullptr) {  // no buffer of the caller's: the dialog's own
        m_ofn.lpstrFile = m_szFileName.data();
        m_ofn.nMaxFile = kFileDialogBufferSize;
    }
    CheckingFileDialog dialog(ownerWidget != nullptr ? ownerWidget->window() : nullptr, m_ofn.nMaxFile);
    // Keeps the widget dialog, whose overridden accept() runs, instead of a platform one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFont(tarvel::ui::DialogFont(nullptr, tarvel::ui::kDefaultDialogPointSize));
    if (m_ofn.lpstrTitle != nullptr) dialog.setWindowTitle(QString::fromUtf8(m_ofn.lpstrTitle));
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Opening accepts only an existing file; saving accepts any name.
    dialog.setFileMode(m_bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting only when OFN_OVERWRITEPROMPT is set.
    if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (m_ofn.lpstrFilter != nullptr) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(NameFilters(QString::fromUtf8(m_ofn.lpstrFilter)));
    }
    if (m_ofn.lpstrDefExt != nullptr) dialog.setDefaultSuffix(QString::fromUtf8(m_ofn.lpstrDefExt));
    dialog.setDirectory(m_ofn.lpstrInitialDir != nullptr ? QString::fromUtf8(m_ofn.lpstrInitialDir)
                                                         : QDir::currentPath());
    // A name already in the buffer is preselected.
    if (m_ofn.lpstrFile[0] != '\0') dialog.selectFile(QString::fromUtf8(m_ofn.lpstrFile));
    dialog.setWindowModality(Qt::ApplicationModal);

    HWND ownerHandle = owner != nullptr ? owner->m_hWnd : nullptr;
    tarvel::ui::OwnerDisabledScope ownerDisabled(ownerHandle);
    for (;;) {
        // Cancelling, or accepting with no selection, returns IDCANCEL and leaves the buffer as it
        // was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
        const QByteArray path = AbsoluteUtf8(dialog.selectedFiles().first());
        const QString problem = dialog.ProblemWith(path);
        if (problem.isEmpty()) {
            // Copies size()+1 bytes to include the terminator, and only after ProblemWith, which
            // is given nMaxFile, reports nothing.
            std::memcpy(m_ofn.lpstrFile, path.constData(), static_cast<size_t>(path.size()) + 1);
            return IDOK;
        }
        // Ended as accepted without passing accept()'s check (done(Accepted)
        // called directly): the same message, and the dialog again.
        dialog.Explain(problem);
    }
}

CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile != nullptr ? m_ofn.lpstrFile : ""); }

CString CFileDialog::GetFileName() const {
    const std::string path = GetPathName().str();
    // Only '/' separates, and a path without one is returned whole: "/home/a/b.txt" gives "b.txt".
    const size_t slash = path.find_last_of('/');
    return CString(slash == std::string::npos ? path : path.substr(slash + 1));
}
