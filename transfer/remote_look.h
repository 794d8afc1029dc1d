// What a look at the remote file found, and the look itself: the directory
// entry of the file a download fetches, asked for on a connection.
#pragma once

#include <optional>

#include "inet/inet.h"

namespace tarvel::transfer {

struct RemoteLook {
    bool found = false;
    DWORD error = 0;                        // when not found: why (ERROR_NO_MORE_FILES: no such file)
    ULONGLONG listedSize = 0;               // the size as listed (a link's is the link's)
    std::optional<ULONGLONG> fileSize;      // a plain file's own size, to hold a download to
    std::optional<ULONGLONG> modifiedTime;  // FILETIME units, when the server told
};

// Whether `now` is known to describe the same remote file as `first`: both
// plain files (a link's size and time are the link's) of the same size with
// the same modification time. Without a time from the server it cannot be
// known: a file rewritten at the same size would pass on size alone.
inline bool SameRemoteFile(const RemoteLook& first, const RemoteLook& now) {
    if (!first.found || !now.found || !first.fileSize || !first.modifiedTime) return false;
    return first.fileSize == now.fileSize && first.modifiedTime == now.modifiedTime;
}

// Whether the remote file exists, and what its directory entry says: the
// whole listed size (all 64 bits) for the display, the size of a plain file
// (a link's size is that of the link) to hold the download to, and when it
// last changed, where the server says. `context` goes to the status callback.
RemoteLook FindRemoteFile(HINTERNET connection, const char* path, DWORD_PTR context);

// A look that failed on the connection (the server's refusals come as "no
// such file"; a 421 closing the connection does not) tells nothing about
// the file: the attempt failed with it.
inline bool LookLostConnection(const RemoteLook& look) { return !look.found && look.error != ERROR_NO_MORE_FILES; }

}  // namespace tarvel::transfer
