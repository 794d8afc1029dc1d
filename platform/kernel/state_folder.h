// Where a program keeps what it remembers between runs for the user (the XDG
// base directory convention): $XDG_STATE_HOME/<name> when that is an
// absolute path, else ~/.local/state/<name>.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarvel {

std::filesystem::path UserStateFolder(std::string_view programName);

}  // namespace tarvel
