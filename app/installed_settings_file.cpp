// The installed default settings file and the installed folder of the
// publisher's keys; their folder is fixed when the program is configured
// (the system configuration folder of the install prefix).
#include "app/server_settings.h"
#include "app/settings_location.h"

#ifndef TARVEL_INSTALLED_SETTINGS_FILE
#error "TARVEL_INSTALLED_SETTINGS_FILE must name the installed settings file"
#endif
#ifndef TARVEL_INSTALLED_TRUSTED_KEYS
#error "TARVEL_INSTALLED_TRUSTED_KEYS must name the installed folder of trusted keys"
#endif

namespace tarvel::app {
std::filesystem::path InstalledSettingsFile() { return TARVEL_INSTALLED_SETTINGS_FILE; }
std::filesystem::path InstalledTrustedKeysFolder() { return TARVEL_INSTALLED_TRUSTED_KEYS; }
}  // namespace tarvel::app
