// The folder a signed list is bound to. A publisher's trusted comment may
// name the folder the list was published in, `folder=stable`, by its last
// component; such a list is taken only from a remote folder of that name, so
// that one folder's list cannot be served in another's place (the testing
// folder's list, naming a package the stable one does not have, in stable).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "signed_list/problem.h"

namespace tarvel::signed_list {

// A name folder= may carry: not empty, neither "." nor "..", and without a
// slash, a blank or a control character (the trusted comment and the replay
// guard's state file separate their fields with blanks).
bool IsListFolderName(std::string_view name);

// The last component of the folder of a remote path: "stable" for
// "/pub/stable/tool.zip" and for "stable/tool.zip"; "." components are
// skipped and ".." steps back out. nullopt when the path names no folder of
// its own: a bare name ("tool.zip", in the folder the login lands in, whose
// name is not known), a file at the root ("/tool.zip"), or a path whose
// folder is no name folder= can carry.
std::optional<std::string> RemoteFolderName(std::string_view remotePath);

// none when the list names no folder, or names the one it was fetched from;
// otherFolder when it names another, or when it was fetched from a path that
// names no folder.
Problem CheckListFolder(const std::optional<std::string>& listFolder, const std::optional<std::string>& fetchedFrom);

}  // namespace tarvel::signed_list
