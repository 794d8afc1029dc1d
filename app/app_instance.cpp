// The program's one application object.
//
// Start-up order: the FTP command entry of the transfer component
// (g_ftpCommandEntry) is constructed before this object, and destroyed after
// it. Both are ordinary (default-priority) static objects, which run in the
// order the linker lays them out; the program's link step therefore places
// the transfer component's start-up object ahead of this file (see
// app/CMakeLists.txt).
#include "app/download_app.h"

CDownloadApp theApp;
