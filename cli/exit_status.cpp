/*
 * Maps each transfer outcome to the exit status of its class.
 */
#include "cli/exit_status.h"

namespace tarvel::cli {

int ExitStatusFor(transfer::RunOutcome outcome) {
    using transfer::RunOutcome;
    switch (outcome) {
    case RunOutcome::Completed: return kExitCompleted;
    // Cancelled and Declined share kExitCancelled, as that constant's note covers both.
    case RunOutcome::Cancelled:
    case RunOutcome::Declined: return kExitCancelled;
    case RunOutcome::LocalFile: return kExitLocalFile;
    case RunOutcome::Unreachable: return kExitUnreachable;
    case RunOutcome::LoginRefused: return kExitLoginRefused;
    case RunOutcome::RemoteRefused: return kExitRemoteRefused;
    case RunOutcome::TlsRefused: return kExitTlsRefused;
    case RunOutcome::ProtocolError: return kExitProtocolError;
    case RunOutcome::PackageRefused: return kExitPackageRefused;
    case RunOutcome::Failed: return kExitFailed;
    }
    // A value matching none of the cases falls back to kExitFailed.
    return kExitFailed;
}

}  // namespace tarvel::cli
