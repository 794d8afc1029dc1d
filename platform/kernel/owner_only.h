// What a program trusts (its settings, the publisher's keys) is taken only
// from files and folders no other user could have changed: neither group nor
// others may write them, and they belong to the reader or to the system. The
// status is the open descriptor's (fstat), never one looked up by name, so a
// file put in the place meanwhile is never the one taken.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvel {

// Group or others may write it, or it belongs to another user than the
// reader and the system (its owner may always make it writable again).
bool OthersMayChange(const struct stat& status);

// The shell command that leaves `path` to the reader alone, as its status
// calls for: "chown USER 'path'" for a file of another user (USER being the
// reader), "chmod go-w 'path'" for one that group or others may write, both
// joined by && when both are so; empty when OthersMayChange is false.
std::string CommandLeavingToReader(const struct stat& status, const std::filesystem::path& path);

// `text` as one word for a POSIX shell, in single quotes.
std::string ShellQuoted(std::string_view text);

}  // namespace tarvel
