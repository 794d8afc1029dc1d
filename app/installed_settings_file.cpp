// The installed default settings file; its folder is fixed when the program
// is configured (the system configuration folder of the install prefix).
#include "app/settings_location.h"

#ifndef TARVEL_INSTALLED_SETTINGS_FILE
#error "TARVEL_INSTALLED_SETTINGS_FILE must name the installed settings file"
#endif

namespace tarvel::app {
std::filesystem::path InstalledSettingsFile() { return TARVEL_INSTALLED_SETTINGS_FILE; }
}  // namespace tarvel::app
