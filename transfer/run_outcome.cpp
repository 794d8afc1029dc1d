#include "transfer/run_outcome.h"

#include "inet/inet.h"

namespace tarvel::transfer {
namespace {
bool IsTlsRefusal(DWORD error) {
    switch (error) {
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR: return true;
    default: return false;
    }
}

bool IsNetworkFailure(DWORD error) {
    switch (error) {
    case ERROR_TIMEOUT:  // the whole connect step outran its time-out
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_FTP_DROPPED: return true;
    default: return false;
    }
}

// The server's reply behind ERROR_INTERNET_EXTENDED_ERROR, by RFC 959, 4.2:
// a 4yz is "not now" (421 among them: the server is going away). At the
// connect step any other reply ends the login (a 5yz, or a 332 asking for an
// account we do not have); after it, 530 is "not logged in" and any other
// refusal is of the file or the command on it.
RunOutcome OutcomeOfReply(TransferStep step, const CString& reply) {
    const UINT code = ReplyCode(reply);
    if (code == 0) return RunOutcome::ProtocolError;
    const inet::ReplyClass replyClass = inet::FirstDigitClass(inet::ClassifyReply(static_cast<int>(code)));
    if (replyClass == inet::ReplyClass::TransientNegative) return RunOutcome::Unreachable;
    if (step == TransferStep::Connect || code == 530) return RunOutcome::LoginRefused;
    if (replyClass == inet::ReplyClass::PermanentNegative) return RunOutcome::RemoteRefused;
    return RunOutcome::ProtocolError;  // a positive reply where a refusal was expected
}
}  // namespace

RunOutcome OutcomeOf(const AttemptFailure& failure) {
    if (failure.error == ERROR_INTERNET_OPERATION_CANCELLED) return RunOutcome::Cancelled;
    switch (failure.step) {
    case TransferStep::LocalFile: return RunOutcome::LocalFile;
    case TransferStep::Session:
    case TransferStep::ConnectThread: return RunOutcome::Failed;
    case TransferStep::Connect:
    case TransferStep::Open:
    case TransferStep::Receive:
    case TransferStep::Send: break;
    }
    if (IsTlsRefusal(failure.error)) return RunOutcome::TlsRefused;
    if (IsNetworkFailure(failure.error)) return RunOutcome::Unreachable;
    if (failure.error == ERROR_INTERNET_EXTENDED_ERROR) return OutcomeOfReply(failure.step, failure.reply);
    return RunOutcome::Failed;
}

}  // namespace tarvel::transfer
