// Why an attempt at a transfer failed, as the worker saw it: the step, the
// error code, and the server's reply behind ERROR_INTERNET_EXTENDED_ERROR.
// Whether it may be tried again is decided here, in one place; the failure
// message is made from it only when the run ends.
#pragma once

#include <optional>

#include "inet/reply_class.h"
#include "platform/kernel/cstring.h"
#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

// The steps of a run that can fail with an error code.
enum class TransferStep {
    Session,        // opening the session or installing the status callback
    ConnectThread,  // starting the connect thread
    Connect,        // connecting and logging in
    Open,           // opening the remote file (type, data connection, RETR/STOR)
    Receive,        // reading the remote file
    LocalFile,      // writing (download) or reading (upload) the local file
    Send,           // writing the remote file, or the server's verdict on it
};

struct AttemptFailure {
    TransferStep step;
    DWORD error;
    CString reply;              // the server's last reply when `error` is 12003
    bool firstConnect = false;  // the run's first connect, not a reconnect
};

// The failure message a step's failure ends with (kMessageSessionError,
// kMessageThreadError, kMessageConnectError, kMessageOpenError,
// kMessageDownloadError, kMessageUploadError in transfer_ids.h).
UINT MessageFor(TransferStep step);

// The reply code at the start of a server's reply; 0 without one.
UINT ReplyCode(const char* reply);
// What the reply's code tells (inet::ClassifyReply), or nothing without a code.
std::optional<inet::ReplyClass> ReplyClassOf(const char* reply);

// Whether a new attempt may get past this failure: a dropped or reset
// connection, a time-out or stall, and the server's 4xx replies ("try again
// later", RFC 959 4.2) may; a refusal (5xx, a login refused), a certificate
// or handshake failure, the local disk, and a name or address refused on the
// first connect may not.
bool IsTransient(const AttemptFailure& failure);

}  // namespace tarvel::transfer
