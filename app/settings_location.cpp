/*
 * Finds the settings file in a fixed order. A file named by the environment variable wins
 * outright; otherwise the user's config folder is tried, then the installed default. Each
 * candidate is added to searched, for the messages. SettingsSearch supplies the environment, the
 * installed path and the existence test.
 */
#include "app/settings_location.h"

#include <cstdlib>
#include <system_error>

namespace tarvel::app {
namespace {
std::filesystem::path UserConfigFolder(const SettingsSearch& search) {
    const char* configHome = search.getEnvironment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, e.g. with "cfg" and HOME=/home/u the folder is
    // /home/u/.config.
    if (configHome && *configHome && std::filesystem::path(configHome).is_absolute()) return configHome;
    const char* home = search.getEnvironment("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config";
    return {};
}
}  // namespace

SettingsLocation LocateSettingsFile(const SettingsSearch& search) {
    SettingsLocation location;
    const char* named = search.getEnvironment(kSettingsEnvironmentVariable);
    if (named && *named) {
        // Used without an existence check. A missing named file then shows up as fileUnreadable.
        location.file = named;
        location.searched.push_back(location.file);
        return location;
    }
    if (const auto configFolder = UserConfigFolder(search); !configFolder.empty()) {
        const auto userFile = configFolder / "tarvel-download" / "settings.ini";
        location.searched.push_back(userFile);
        if (search.exists(userFile)) {
            location.file = userFile;
            return location;
        }
    }
    if (!search.installedDefault.empty()) {
        location.searched.push_back(search.installedDefault);
        // If neither file exists, file stays empty, which LoadServerSettings reports as
        // fileNotFound.
        if (search.exists(search.installedDefault)) location.file = search.installedDefault;
    }
    return location;
}

SettingsLocation LocateSettingsFile() {
    return LocateSettingsFile({
        [](const char* name) -> const char* { return std::getenv(name); },
        InstalledSettingsFile(),
        [](const std::filesystem::path& file) {
            // With the error_code overload, a failed check counts as absent instead of throwing.
            std::error_code error;
            return std::filesystem::exists(file, error);
        },
    });
}
}  // namespace tarvel::app
