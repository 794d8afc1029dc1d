/*
 * Chooses the per-user state folder: an absolute $XDG_STATE_HOME is used as is, and a relative or
 * unset one falls back under $HOME.
 */
#include "platform/kernel/state_folder.h"

#include <cstdlib>

namespace tarvel {

std::filesystem::path UserStateFolder(std::string_view programName) {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return std::filesystem::path(state) / programName;
    }
    const char* home = std::getenv("HOME");
    // Without HOME the result is the relative path .local/state/<name>.
    return std::filesystem::path(home != nullptr ? home : "") / ".local" / "state" / programName;
}

}  // namespace tarvel
