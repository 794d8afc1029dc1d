// Replacing a small file all at once: the new content goes to a temporary
// file beside it, reaches the disk, and takes the name by rename(2), so that
// a reader or a crash sees the old file or the new, never a part.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string_view>

namespace tarvel::signed_list {

// Writes `content` as `target` with permissions `mode`; false (and no
// temporary file left) when any step fails.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view content, mode_t mode);

}  // namespace tarvel::signed_list
