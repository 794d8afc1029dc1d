// The message the user reads when the server settings cannot be used.
#pragma once

#include <string>

#include "app/server_settings.h"
#include "app/settings_location.h"

namespace tarvel::app {
// Names the problem and the file (or every place searched); never shows the
// password. Empty for SettingsProblem::none.
std::string DescribeSettingsProblem(SettingsProblem problem, const SettingsLocation& location);

// The warning for a file of the user's own whose password others may read.
std::string DescribePasswordExposure(const SettingsLocation& location);
}  // namespace tarvel::app
