/*
 * Turns MB_* type flags into a QMessageBox and turns the clicked button back into an ID* result.
 * ShowMessageBox finds the owner's widget through the window table. It builds the icon, buttons,
 * default and escape button from the type. It marks the owner disabled while exec runs, then
 * converts the answer. AfxMessageBox chooses the owner and caption and delegates, and its
 * string-id form looks the text up first.
 */
#include "platform/ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <string>

#include "platform/kernel/string_table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/modal_stack.h"
#include "platform/ui/win_app.h"
#include "platform/ui/window_record.h"
#include "platform/ui/wnd.h"

namespace tarvel::ui {
namespace {
QMessageBox::Icon IconFor(UINT type) {
    // Only the icon bits count, so a type that names no icon, or names an unlisted one, gets no
    // icon.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;  // NoButton: Escape does nothing
};

ButtonSet ButtonsFor(UINT type) {
    // Any type not listed here, MB_OK included, shows a single Ok button that Escape also presses.
    // For MB_YESNO and MB_ABORTRETRYIGNORE, Escape does nothing.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_ABORTRETRYIGNORE:
        return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::NoButton};
    case MB_YESNOCANCEL: return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_YESNO: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton};
    case MB_RETRYCANCEL: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
    default: return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

int ResultOf(int button) {
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    // A box closed without a listed button, where standardButton gives NoButton, reports IDCANCEL.
    default: return IDCANCEL;
    }
}

// Windows line ends (CR LF) as Qt shows them.
QString BoxText(const char* text) {
    QString result = QString::fromUtf8(text != nullptr ? text : "");
    // CR LF pairs are replaced first so each becomes one newline, and lone CRs are dropped
    // afterwards: "a\r\nb\rc" becomes "a\nbc".
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.remove(QLatin1Char('\r'));
    return result;
}
}  // namespace

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    EnsureApplication();
    std::shared_ptr<WindowRecord> ownerRecord = FindWindowRecord(owner);
    QWidget* ownerWidget = ownerRecord ? ownerRecord->widget.data() : nullptr;
    const ButtonSet set = ButtonsFor(type);
    QMessageBox box(IconFor(type), QString::fromUtf8(caption != nullptr ? caption : ""), BoxText(text), set.buttons,
                    ownerWidget != nullptr ? ownerWidget->window() : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.setFont(DialogFont(nullptr, kDefaultDialogPointSize));
    // The first button is the default unless the type picks the second or third.
    const int defaultIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
    // Buttons are counted in this fixed order, not in Qt's layout order. For MB_YESNOCANCEL with
    // index 2, Yes is 0, No is 1 and Cancel becomes the default. An index past the last button
    // sets no default.
    QMessageBox::StandardButton order[] = {QMessageBox::Ok,    QMessageBox::Yes,   QMessageBox::No,
                                           QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore,
                                           QMessageBox::Cancel};
    int position = 0;
    for (QMessageBox::StandardButton standard : order) {
        if (!(set.buttons & standard)) continue;
        if (position++ == defaultIndex) box.setDefaultButton(standard);
    }
    if (set.escape != QMessageBox::NoButton) box.setEscapeButton(set.escape);
    box.setWindowModality(Qt::ApplicationModal);
    // Held across exec so that IsWindowEnabled reports the owner as disabled until the box closes.
    OwnerDisabledScope ownerDisabled(owner);
    box.exec();
    return ResultOf(box.standardButton(box.clickedButton()));
}
}  // namespace tarvel::ui

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    // The innermost running modal dialog owns the box; failing that, the main window; failing
    // both, no owner.
    HWND owner = tarvel::ui::InnermostModalWindow();
    if (owner == nullptr) {
        CWnd* main = AfxGetMainWnd();
        owner = main != nullptr ? main->m_hWnd : nullptr;
    }
    const std::string caption = tarvel::ui::ApplicationName();
    return tarvel::ui::ShowMessageBox(owner, text, caption.c_str(), type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
    const char* text = tarvel::FindString(stringId);
    // A helpId of UINT(-1), the default, is replaced by the string id, and a missing string shows
    // an empty box.
    return AfxMessageBox(text != nullptr ? text : "", type, helpId == UINT(-1) ? stringId : helpId);
}
