// Shows the sample dialog, or the dialog whose template number is given as
// the first argument (102, 139), until the user closes it.
#include <QCoreApplication>
#include <QStringList>

#include "platform/ui/afx.h"
#include "tests/ui/sample_dialog_template.h"

namespace {
class SampleApp : public CWinApp {
public:
    BOOL InitInstance() override {
        UINT id = tarvel::sample::kSampleDialogId;
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1) id = arguments[1].toUInt();
        CDialog dialog(id);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        return FALSE;
    }
};

SampleApp theApp;
}  // namespace
