// How a run of the transfer dialog ended, in the few classes a caller acts
// on differently: try again later, ask for another password, tell the user
// the file is not there, and so on. The dialog's message says the rest.
#pragma once

#include "transfer/attempt_failure.h"

namespace tarvel::transfer {

enum class RunOutcome {
    Completed,       // the whole file moved
    Cancelled,       // Cancel pressed (or the caller's cancel)
    Declined,        // a replace question answered No
    LocalFile,       // the local file could not be opened, written, read or put in place
    Unreachable,     // the server could not be reached, or was lost, after the retries
    LoginRefused,    // the server refused the account or password
    RemoteRefused,   // the remote file is missing, or the server refused it (5xx)
    TlsRefused,      // the TLS handshake or the server's certificate was refused
    ProtocolError,   // the server broke the protocol (a reply that makes no sense, a wrong length)
    PackageRefused,  // the signed package list refused the download
    Failed,          // anything else: the session or a thread could not be started
};

// The class of the failure a run ended with (after its retries).
RunOutcome OutcomeOf(const AttemptFailure& failure);

}  // namespace tarvel::transfer
