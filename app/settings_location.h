// Where the settings file is found, in this order: the file named by the
// environment variable TARVEL_DOWNLOAD_SETTINGS; the user's own file
// $XDG_CONFIG_HOME/tarvel-download/settings.ini (~/.config/... when
// XDG_CONFIG_HOME is unset or not absolute); the installed default.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace tarvel::app {
inline constexpr const char* kSettingsEnvironmentVariable = "TARVEL_DOWNLOAD_SETTINGS";

struct SettingsLocation {
    std::filesystem::path file;                   // empty when none was found
    std::vector<std::filesystem::path> searched;  // every place looked at, in order
};

struct SettingsSearch {
    std::function<const char*(const char*)> getEnvironment;  // like std::getenv
    std::filesystem::path installedDefault;
    std::function<bool(const std::filesystem::path&)> exists;
};

// A file named by the environment variable is taken whether or not it
// exists, so that reading it reports the problem with that very file.
SettingsLocation LocateSettingsFile(const SettingsSearch& search);

// The search over the process's own environment and file system.
SettingsLocation LocateSettingsFile();

// The installed default settings file of this build.
std::filesystem::path InstalledSettingsFile();
}  // namespace tarvel::app
