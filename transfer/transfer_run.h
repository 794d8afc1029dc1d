// One run of the transfer worker: where the transfer stands, what the first
// look at the remote file found, and the counts of the progress display.
// A run may take several attempts; this is what they share.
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

struct TransferRun {
    // Where the caller asked the transfer to begin, and where the current
    // attempt begins (the restart marker it sends, 0: none).
    ULONGLONG callerOffset = 0;
    ULONGLONG attemptOffset = 0;
    // Download: where the local file ends. Upload: how far into the local
    // file the server has been handed bytes.
    ULONGLONG localEnd = 0;
    // Once the server refused a restart marker, later attempts start over.
    bool restartRefused = false;
    DWORD attempts = 0;  // begun so far

    // The first look at the remote file, and what the display counts against.
    RemoteLook firstLook;
    BOOL bSizeKnown = FALSE;
    ULONGLONG ullTotalSize = 0;

    // The progress display, kept across attempts.
    bool copyStarted = false;
    DWORD dwStartTicks = 0;
    DWORD dwLastRefreshTicks = 0;
    ULONGLONG ullBytesSoFar = 0;
    ULONGLONG ullBytesAtLastRefresh = 0;
    int nLastPercent = 0;
    // The bandwidth cap's reference: when this attempt's copy began and the
    // bytes counted then, so that a wait between attempts earns no burst.
    DWORD dwThrottleStartTicks = 0;
    ULONGLONG ullBytesAtThrottleStart = 0;
};

}  // namespace tarvel::transfer
