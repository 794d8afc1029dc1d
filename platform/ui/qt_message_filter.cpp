#include "platform/ui/qt_message_filter.h"

#include <QString>
#include <QtGlobal>
#include <mutex>

namespace tarvel::ui {
namespace {
// How each message the user has no use for begins: a platform without a
// window manager (offscreen) cannot pass a window's size limits on, and says
// so each time a dialog gets its fixed size; outside a desktop session Qt
// makes its own runtime folder (and says which), where it needs none of ours.
constexpr const char* kNoise[] = {
    "This plugin does not support propagateSizeHints()",
    "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to ",
};

QtMessageHandler g_next = nullptr;

bool IsNoise(QtMsgType type, const QString& message) {
    if (type != QtWarningMsg) return false;
    for (const char* noise : kNoise) {
        if (message.startsWith(QLatin1String(noise))) return true;
    }
    return false;
}

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!IsNoise(type, message)) g_next(type, context, message);
}
}  // namespace

void FilterQtNoise() {
    static std::once_flag installed;
    // Qt hands back its default handler when none was installed.
    std::call_once(installed, [] { g_next = qInstallMessageHandler(Filter); });
}

}  // namespace tarvel::ui
