/*
 * Pairs the settings read with where they were looked for. An empty location means nothing was
 * found, and no file is opened.
 */
#include "app/load_server_settings.h"

namespace tarvel::app {
LoadedServerSettings LoadServerSettings(const SettingsLocation& location) {
    LoadedServerSettings loaded;
    loaded.location = location;
    if (location.file.empty()) {
        loaded.read.problem = SettingsProblem::fileNotFound;
    } else {
        loaded.read = ReadServerSettings(location.file);
    }
    return loaded;
}

LoadedServerSettings LoadServerSettings() { return LoadServerSettings(LocateSettingsFile()); }
}  // namespace tarvel::app
