// The program's entry point: the framework's part of a dialog-based program.
// It creates the Qt application, runs the application object's InitInstance
// (which runs the main dialog modally) and ExitInstance, and ends.
#include <QApplication>

#include "platform/ui/application.h"
#include "platform/ui/qt_message_filter.h"
#include "platform/ui/win_app.h"

int main(int argc, char** argv) {
    tarvel::ui::FilterQtNoise();  // Qt speaks already while the application is made
    QApplication application(argc, argv);
    tarvel::ui::ConfigureApplication();
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return 0;
    app->RefreshAppName();
    app->InitInstance();
    return app->ExitInstance();
}
