// Which Qt platform ftp-transfer runs on. Qt reads QT_QPA_PLATFORM when the
// application object is created, which the framework's main does before
// InitInstance sees the command line; so the choice is made while the
// program's static objects are built, from the command line the kernel
// recorded (/proc/self/cmdline).
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "examples/ftp-transfer/transfer_options.h"

namespace tarvel::examples {

enum class QtPlatformChoice {
    FromEnvironment,  // QT_QPA_PLATFORM, or the display Qt finds itself
    Offscreen,        // --unattended: nobody looks at the dialog
    NoDisplay,        // a dialog to show but no display: InitInstance says so
};

namespace detail {
inline bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The arguments after the program name, NUL-separated in the kernel's record.
inline std::vector<std::string> ArgumentsOfThisProcess() {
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

inline bool IsUnattendedRun() {
    std::string error;
    const auto options = ParseTransferOptions(ArgumentsOfThisProcess(), error);
    return options && options->unattended;
}
}  // namespace detail

// Sets QT_QPA_PLATFORM=offscreen, unless the environment names a platform,
// when the run is unattended or when there is no display (neither DISPLAY nor
// WAYLAND_DISPLAY); in the last case the application can still be created to
// print usage or refuse the run.
inline QtPlatformChoice ChooseQtPlatform() {
    if (detail::IsSet("QT_QPA_PLATFORM")) return QtPlatformChoice::FromEnvironment;
    if (detail::IsUnattendedRun()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return QtPlatformChoice::Offscreen;
    }
    if (detail::IsSet("DISPLAY") || detail::IsSet("WAYLAND_DISPLAY")) return QtPlatformChoice::FromEnvironment;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return QtPlatformChoice::NoDisplay;
}

}  // namespace tarvel::examples
