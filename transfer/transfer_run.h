// One run of the transfer worker, kept in two parts: where the attempts
// stand (what the next attempt must do, and from where), and the counts of
// the progress display, which go on across attempts. RemoteLook is what a
// look at the remote file found.
#pragma once

#include <optional>
#include <vector>

#include "platform/kernel/win_types.h"
#include "transfer/byte_range.h"
#include "transfer/remote_look.h"

namespace tarvel::transfer {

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
    // The download goes over one connection only from now on (the remote
    // file changed, or the server refused a restart, while in pieces).
    bool onOneConnection = false;
    // Pieces were fetched over several connections: rangesDone tells which
    // bytes the local file holds (localEnd: where those from the start end).
    bool piecesFetched = false;
    std::vector<ByteRange> rangesDone;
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
