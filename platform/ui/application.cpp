#include "platform/ui/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_message_filter.h"

namespace tarvel::ui {
namespace {
struct OwnedApplication {
    int argc = 1;
    char name[16] = "tarvel";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    // Qt cannot be torn down after its own static objects are gone: an
    // application still alive at exit is left to the operating system.
    ~OwnedApplication() { (void)application.release(); }
};

OwnedApplication& Owned() {
    static OwnedApplication owned;
    return owned;
}
}  // namespace

void ConfigureApplication() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) return;
    QApplication::setFont(DialogFont(nullptr, kDefaultDialogPointSize));
    // The program ends when InitInstance returns, never because a window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // The standard buttons and the file dialog in Traditional Chinese.
    auto translator = std::make_unique<QTranslator>(application);
    if (translator->load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.release());  // owned by the application
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::Taiwan));
}

void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    OwnedApplication& owned = Owned();
    FilterQtNoise();  // Qt speaks already while the application is made
    owned.application = std::make_unique<QApplication>(owned.argc, owned.argv);
    ConfigureApplication();
}

void ShutdownApplication() { Owned().application.reset(); }
}  // namespace tarvel::ui
