// One run of the transfer worker, kept in two parts: where the attempts
// stand (what the next attempt must do, and from where), and the counts of
// the progress display, which go on across attempts. RemoteLook is what a
// look at the remote file found.
#pragma once

#include <optional>

#include "platform/kernel/win_types.h"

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

// Where the attempts of a run stand. Every attempt connects (unless the
// caller's connection is used), checks the signed list until one attempt
// has, looks at the remote file and moves the data; what an earlier attempt
// settled is not done again.
struct AttemptState {
    DWORD number = 0;  // of the attempt under way; 1 for the first
    // Where the caller asked the transfer to begin, and where the current
    // attempt begins (the restart marker it sends, 0: none).
    ULONGLONG callerOffset = 0;
    ULONGLONG startOffset = 0;
    // Download: where the local file ends. Upload: how far into the local
    // file the server has been handed bytes.
    ULONGLONG localEnd = 0;
    // A connection to the server has once been made: from then on a name
    // or address that fails is the network's doing, not a mistake.
    bool connectedOnce = false;
    // The signed list has been fetched and verified (or there is none to check).
    bool listChecked = false;
    // The first look at the remote file, once it has been made.
    std::optional<RemoteLook> firstLook;
    // An attempt has come as far as the restart marker: later ones send
    // their own, where the local file ends.
    bool restartNegotiated = false;
    // Once the server refused a restart marker, later attempts start over.
    bool restartRefused = false;
};

// The progress display, kept across attempts.
struct DisplayCounts {
    bool animationStarted = false;
    bool sizeKnown = false;
    ULONGLONG totalSize = 0;
    bool copyStarted = false;
    DWORD startTicks = 0;
    DWORD lastRefreshTicks = 0;
    ULONGLONG bytesSoFar = 0;
    ULONGLONG bytesAtLastRefresh = 0;
    int lastPercent = 0;
    // The bandwidth cap's reference: when this attempt's copy began and the
    // bytes counted then, so that a wait between attempts earns no burst.
    DWORD throttleStartTicks = 0;
    ULONGLONG bytesAtThrottleStart = 0;
};

}  // namespace tarvel::transfer
