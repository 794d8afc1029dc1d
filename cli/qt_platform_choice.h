// Which Qt platform ftp-transfer runs on. Qt reads QT_QPA_PLATFORM when the
// application object is created, which the framework's main does before
// InitInstance sees the command line; so the choice is made while the
// program's static objects are built, from the command line the kernel
// recorded (/proc/self/cmdline).
#pragma once

namespace tarvel::cli {

enum class QtPlatformChoice {
    FromEnvironment,  // QT_QPA_PLATFORM, or the display Qt finds itself
    Unseen,           // --unattended: nobody looks at the dialog
    NoDisplay,        // a dialog to show but no display: InitInstance says so
};

// Sets QT_QPA_PLATFORM to Qt's minimal platform, unless the environment names one,
// when the run is unattended or when there is no display (neither DISPLAY nor
// WAYLAND_DISPLAY); in the last case the application can still be created to
// print usage or refuse the run.
QtPlatformChoice ChooseQtPlatform();

}  // namespace tarvel::cli
