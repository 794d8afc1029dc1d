// The application object: runs the main dialog and ends with it.
#pragma once

#include "platform/ui/afx.h"

class CDownloadApp : public CWinApp {
public:
    CDownloadApp() = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
