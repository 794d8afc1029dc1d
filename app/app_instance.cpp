// The program's one application object.
//
// Start-up order: the FTP command entry of the transfer component
// (g_ftpCommandEntry) is constructed before this object, and destroyed after
// it: the entry carries a start-up priority (TARVEL_START_UP_INIT) that puts
// it after the library registrations and before ordinary static objects.
#include "app/download_app.h"

CDownloadApp theApp;
