// The calling thread's last reply from the FTP server, read with the
// two-call protocol of InternetGetLastResponseInfoA.
#pragma once

#include "platform/kernel/cstring.h"

CString LastResponseText();
