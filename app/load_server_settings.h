// Finds and reads the server settings in one step.
#pragma once

#include "app/server_settings.h"
#include "app/settings_location.h"

namespace tarvel::app {
struct LoadedServerSettings {
    SettingsReadResult read;
    SettingsLocation location;
};

LoadedServerSettings LoadServerSettings(const SettingsLocation& location);
LoadedServerSettings LoadServerSettings();  // from the usual places
}  // namespace tarvel::app
