#include "cli/qt_platform_choice.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/process_arguments.h"
#include "cli/transfer_options.h"

namespace tarvel::cli {

namespace {
// Qt's platform for a dialog nobody sees: "minimal" draws into memory like
// "offscreen" but loads no fonts (fontconfig and its cache files), which
// would be most of a small download's time.
constexpr const char* kUnseenPlatform = "minimal";

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool IsUnattendedRun() { return AsksForUnattendedRun(ArgumentsOfThisProcess()); }
}  // namespace

QtPlatformChoice ChooseQtPlatform() {
    if (IsSet("QT_QPA_PLATFORM")) return QtPlatformChoice::FromEnvironment;
    if (IsUnattendedRun()) {
        ::setenv("QT_QPA_PLATFORM", kUnseenPlatform, 1);
        return QtPlatformChoice::Unseen;
    }
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return QtPlatformChoice::FromEnvironment;
    ::setenv("QT_QPA_PLATFORM", kUnseenPlatform, 1);
    return QtPlatformChoice::NoDisplay;
}

}  // namespace tarvel::cli
