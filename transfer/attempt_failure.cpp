#include "transfer/attempt_failure.h"

#include "inet/inet.h"
#include "transfer/transfer_ids.h"

namespace tarvel::transfer {
namespace {
bool IsBrokenConnection(DWORD error) {
    switch (error) {
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_FTP_DROPPED: return true;
    default: return false;
    }
}

bool IsUnreachable(DWORD error) {
    return error == ERROR_INTERNET_CANNOT_CONNECT || error == ERROR_INTERNET_NAME_NOT_RESOLVED;
}
}  // namespace

UINT MessageFor(TransferStep step) {
    switch (step) {
    case TransferStep::Session: return kMessageSessionError;
    case TransferStep::ConnectThread: return kMessageThreadError;
    case TransferStep::Connect: return kMessageConnectError;
    case TransferStep::Open: return kMessageOpenError;
    case TransferStep::Receive:
    case TransferStep::LocalFile: return kMessageDownloadError;
    case TransferStep::Send: return kMessageUploadError;
    }
    return kMessageDownloadError;
}

UINT ReplyCode(const char* reply) {
    if (reply == nullptr) return 0;
    UINT code = 0;
    int digits = 0;
    for (; digits < 3 && reply[digits] >= '0' && reply[digits] <= '9'; ++digits) {
        code = code * 10 + static_cast<UINT>(reply[digits] - '0');
    }
    return digits == 3 ? code : 0;
}

std::optional<inet::ReplyClass> ReplyClassOf(const char* reply) {
    const UINT code = ReplyCode(reply);
    if (code == 0) return std::nullopt;
    return inet::ClassifyReply(static_cast<int>(code));
}

bool IsTransient(const AttemptFailure& failure) {
    switch (failure.step) {
    case TransferStep::Session:
    case TransferStep::ConnectThread:
    case TransferStep::LocalFile: return false;
    case TransferStep::Connect:
        // The whole connect step outran its time-out: the session went with it.
        if (failure.error == ERROR_TIMEOUT) return false;
        // A wrong name, a closed port or an address that never answers is a
        // mistake, until the server was once there.
        if (IsUnreachable(failure.error) || failure.error == ERROR_INTERNET_TIMEOUT) return !failure.firstConnect;
        break;
    case TransferStep::Open:
    case TransferStep::Receive:
    case TransferStep::Send:
        if (failure.error == ERROR_INTERNET_CANNOT_CONNECT) return true;  // the data connection's
        break;
    }
    if (failure.error == ERROR_INTERNET_EXTENDED_ERROR) {
        // RFC 959, 4.2: a 4yz reply (421 and 450 among them) is "not now".
        const auto replyClass = ReplyClassOf(failure.reply);
        return replyClass && inet::FirstDigitClass(*replyClass) == inet::ReplyClass::TransientNegative;
    }
    return IsBrokenConnection(failure.error);
}

}  // namespace tarvel::transfer
