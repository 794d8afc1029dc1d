// The sharing rule of the layer's files: while someone holds a file with
// shareDenyWrite, nobody else of this layer opens it for writing, and a
// shareDenyWrite open fails while another writer has it open. Readers are
// always let in.
//
// Each open file description marks itself with Linux open-file-description
// locks on two reserved bytes far beyond any real data: one for "a writer has
// it open" and one for "someone denies writing". Markers are shared locks, so
// any number of writers (or deny-write readers) coexist; each opener first
// sets its own markers and then tests for the other kind, so of two openers
// racing each other at least one sees the other. The locks go away with the
// descriptor.
#pragma once

#include "platform/kernel/win_types.h"

namespace tarvel {
// ERROR_SUCCESS, or ERROR_SHARING_VIOLATION (32) when the open conflicts with
// another opener; the caller then closes `fd`, which drops any marker taken.
DWORD TakeShareLocks(int fd, bool writes, bool deniesWrite);
}  // namespace tarvel
