// ftp-transfer's exit status: one number for each class of outcome, so that
// a script can tell a wrong password from a missing file or a network that
// is worth trying again later. The numbers follow wget's classes where wget
// has the class (3 file I/O, 4 network, 5 TLS, 6 login, 7 protocol, 8 the
// server's refusal) and are documented in ftp-transfer(1) and the README:
// once published they do not change.
#pragma once

#include "transfer/run_outcome.h"

namespace tarvel::cli {

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;  // any failure not in a class below
constexpr int kExitUsage = 2;
constexpr int kExitLocalFile = 3;
constexpr int kExitUnreachable = 4;  // not reached, or lost after the retries: try again later
constexpr int kExitTlsRefused = 5;
constexpr int kExitLoginRefused = 6;
constexpr int kExitProtocolError = 7;
constexpr int kExitRemoteRefused = 8;  // the remote file is missing, or the server refused it
constexpr int kExitPackageRefused = 9;
constexpr int kExitCancelled = 10;  // cancelled, or a replace question answered No

int ExitStatusFor(transfer::RunOutcome outcome);

}  // namespace tarvel::cli
