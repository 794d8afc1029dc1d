#include "cli/qt_platform_choice.h"

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The arguments after the program name, NUL-separated in the kernel's record.
std::vector<std::string> ArgumentsOfThisProcess() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    for (size_t begin = 0; begin < all.size();) {
        const size_t end = all.find('\0', begin);
        arguments.push_back(all.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

bool IsUnattendedRun() {
    std::string error;
    const auto options = ParseTransferOptions(ArgumentsOfThisProcess(), error);
    return options && options->unattended;
}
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
