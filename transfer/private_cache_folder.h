// Where a download waits when the folder of its target takes no new file:
// the user's cache folder for the program ($XDG_CACHE_HOME/<name> when that is
// an absolute path, else ~/.cache/<name>), which only its owner may enter.
#pragma once

#include <optional>
#include <string_view>

#include "platform/kernel/cstring.h"

namespace tarvel::transfer {

// The folder, made 0700 when missing. nullopt when there is no home to put it
// in, it cannot be made, or what is there is not a folder of the user's own
// that only they may enter (a link, another user's folder, one others may
// open): a download must not wait where others can reach it.
std::optional<CString> PrivateCacheFolder(std::string_view programName);

}  // namespace tarvel::transfer
