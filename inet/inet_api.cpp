// The public operations: argument checks, handle look-up and the per-call
// locking; the FTP work itself is in FtpConnection and FtpFile. Each one
// but InternetGetLastResponseInfoA (which reports on the last) first forgets
// the calling thread's error detail (error_detail.h). This file also
// registers the library in the module table, so any program that calls one
// of these operations can find them by name too.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "inet/error_detail.h"
#include "inet/find_result.h"
#include "inet/ftp_connection.h"
#include "inet/ftp_file.h"
#include "inet/handle_table.h"
#include "inet/inet.h"
#include "inet/last_response.h"
#include "inet/remote_path.h"
#include "inet/session.h"
#include "inet/text_safety.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/module.h"

using namespace tarvel::inet;

namespace {

// Sets the calling thread's last error and hands back the failure value, so each failure path
// below is a single return.
template <typename T>
T FailWith(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// An id not in the table gives ERROR_INVALID_HANDLE, an object of another kind
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE. The static cast rests on that kind check: an object
// reporting `kind` is taken to be a T. The returned shared_ptr keeps the object alive for the call
// even if the handle is closed meanwhile.
template <typename T>
std::shared_ptr<T> LookUpAs(HINTERNET handle, ObjectKind kind, DWORD& error) {
    std::shared_ptr<InternetObject> object = FindHandle(handle);
    if (!object) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (object->Kind() != kind) {
        error = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
        return nullptr;
    }
    return std::static_pointer_cast<T>(std::move(object));
}

// A null pointer becomes empty text, so the emptiness checks that follow reject null and "" alike.
std::string TextOrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Ready for a command: not cancelled, not lost, no transfer holding the control connection.
DWORD ConnectionState(FtpConnection& connection) {
    // The checks run in this order and the first that holds wins: a cancelled connection reports
    // cancellation even while a transfer is busy or the control connection is broken.
    if (connection.IsCancelled()) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (connection.TransferBusy()) return ERROR_FTP_TRANSFER_IN_PROGRESS;
    if (connection.Control().Broken()) return ERROR_FTP_DROPPED;
    return 0;
}

// Links the object under its parent before its id enters the table, so a parent cancelled in
// between has already cancelled the child (AdoptChild) by the time any caller can use the new
// handle.
HINTERNET Publish(const std::shared_ptr<InternetObject>& object) {
    if (object->Parent()) object->Parent()->AdoptChild(object);
    return AddHandle(object);
}

}  // namespace

// The agent, bypass list and flags are not used; direct and preconfigured access both give a
// session with no named proxy.
HINTERNET InternetOpenA(const char* /*agent*/, DWORD accessType, const char* proxy, const char* /*proxyBypass*/,
                        DWORD /*flags*/) {
    ClearErrorDetail();
    std::optional<ProxyEntry> namedProxy;
    switch (accessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG:
    case INTERNET_OPEN_TYPE_DIRECT: break;
    case INTERNET_OPEN_TYPE_PROXY:
        // Proxy access needs a proxy list of at least one character; null and "" fail alike.
        if (proxy == nullptr || *proxy == '\0') return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
        // A list that names no proxy usable for FTP leaves FTP going directly.
        namedProxy = ProxyForFtp(proxy);
        break;
    default: return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
    }
    return Publish(std::make_shared<Session>(accessType, std::move(namedProxy)));
}

// Works on a handle of any kind and returns the previous callback; an unknown handle yields
// INTERNET_INVALID_STATUS_CALLBACK.
INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET handle, INTERNET_STATUS_CALLBACK callback) {
    ClearErrorDetail();
    const std::shared_ptr<InternetObject> object = FindHandle(handle);
    if (!object) return FailWith(ERROR_INVALID_HANDLE, INTERNET_INVALID_STATUS_CALLBACK);
    return object->SetCallback(callback);
}

HINTERNET InternetConnectA(HINTERNET sessionHandle, const char* server, INTERNET_PORT port, const char* user,
                           const char* password, DWORD service, DWORD flags, DWORD_PTR context) {
    ClearErrorDetail();
    DWORD error = 0;
    const auto session = LookUpAs<Session>(sessionHandle, ObjectKind::Session, error);
    if (!session) return FailWith<HINTERNET>(error, nullptr);
    const std::string host = TextOrEmpty(server);
    std::string userText = TextOrEmpty(user);
    // Without a user name the password is dropped, whatever was passed.
    std::string passwordText = userText.empty() ? std::string() : TextOrEmpty(password);
    // Each text that goes into a command must pass FitsOnOneLine, and only the FTP service is
    // accepted.
    if (host.empty() || service != INTERNET_SERVICE_FTP || !FitsOnOneLine(host) || !FitsOnOneLine(userText) ||
        !FitsOnOneLine(passwordText)) {
        return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
    }
    // Port 0 stands for the default, so it becomes 21.
    if (port == INTERNET_INVALID_PORT_NUMBER) port = INTERNET_DEFAULT_FTP_PORT;

    // Implicit TLS wins when both flags are set: SECURE together with IMPLICIT gives
    // ControlTls::implicit, SECURE alone explicitAuth.
    const ControlTls tls = (flags & TARVEL_FLAG_IMPLICIT_TLS) != 0 ? ControlTls::implicit
                           : (flags & INTERNET_FLAG_SECURE) != 0   ? ControlTls::explicitAuth
                                                                   : ControlTls::none;
    auto connection = std::make_shared<FtpConnection>(session, host, port, (flags & INTERNET_FLAG_PASSIVE) != 0, tls);
    // Published before connecting, so status notices during the connect carry this handle, and
    // closing it or its session from another thread cancels the connect under way.
    const HINTERNET handle = Publish(connection);
    {
        std::lock_guard lock(connection->CallMutex());
        error = connection->Connect(*session, context, userText, passwordText);
        // A cancel that lands just as Connect succeeds still fails the call.
        if (error == 0 && connection->IsCancelled()) error = ERROR_INTERNET_OPERATION_CANCELLED;
    }
    // The password copy is wiped as soon as the connect is over, whether it succeeded or not.
    std::fill(passwordText.begin(), passwordText.end(), '\0');
    if (error != 0) {
        // RemoveHandle yields nullptr when another thread already closed the handle and ran
        // OnClose there, so OnClose runs here only when this call took the handle out.
        if (RemoveHandle(handle)) connection->OnClose();
        return FailWith<HINTERNET>(error, nullptr);
    }
    return handle;
}

// Looks up one remote entry and returns a find handle bound to the connection; `found` may be null
// when only success matters.
HINTERNET FtpFindFirstFileA(HINTERNET connectionHandle, const char* path, WIN32_FIND_DATAA* found, DWORD /*flags*/,
                            DWORD_PTR /*context*/) {
    ClearErrorDetail();
    DWORD error = 0;
    const auto connection = LookUpAs<FtpConnection>(connectionHandle, ObjectKind::Connection, error);
    if (!connection) return FailWith<HINTERNET>(error, nullptr);
    const std::string remotePath = TextOrEmpty(path);
    if (remotePath.empty() || !FitsOnOneLine(remotePath)) return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);

    RemoteEntry entry;
    {
        std::lock_guard lock(connection->CallMutex());
        // Checked under the call mutex, so no other call on the connection can change its state
        // between the check and the look-up.
        if ((error = ConnectionState(*connection)) != 0) return FailWith<HINTERNET>(error, nullptr);
        error = connection->LookUp(remotePath, entry);
    }
    if (error != 0) return FailWith<HINTERNET>(error, nullptr);
    if (found != nullptr) {
        *found = WIN32_FIND_DATAA{};
        found->dwFileAttributes = entry.isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        // A link trades NORMAL for REPARSE_POINT but keeps DIRECTORY: a file link gets 0x400, a
        // directory link 0x410.
        if (entry.isLink)
            found->dwFileAttributes = (found->dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
        // The 64-bit size splits into halves: 5 GiB, 0x140000000, gives High 1 and Low 0x40000000.
        found->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
        found->nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
        // Counted as a FILETIME counts already; all zero when unknown.
        if (entry.modified) {
            found->ftLastWriteTime.dwHighDateTime = static_cast<DWORD>(*entry.modified >> 32);
            found->ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(*entry.modified & 0xFFFFFFFFu);
        }
        const std::string name = BaseName(remotePath);
        // Only the last path component is stored, cut to 259 characters so the zeroed final byte
        // stays a terminator.
        std::memcpy(found->cFileName, name.data(), std::min<std::size_t>(name.size(), MAX_PATH - 1));
    }
    return Publish(std::make_shared<FindResult>(connection));
}

HINTERNET FtpOpenFileA(HINTERNET connectionHandle, const char* path, DWORD access, DWORD flags, DWORD_PTR /*context*/) {
    ClearErrorDetail();
    DWORD error = 0;
    const auto connection = LookUpAs<FtpConnection>(connectionHandle, ObjectKind::Connection, error);
    if (!connection) return FailWith<HINTERNET>(error, nullptr);
    const std::string remotePath = TextOrEmpty(path);
    // Access must be exactly GENERIC_READ or exactly GENERIC_WRITE; both together are refused.
    if (remotePath.empty() || !FitsOnOneLine(remotePath) || (access != GENERIC_READ && access != GENERIC_WRITE)) {
        return FailWith<HINTERNET>(ERROR_INVALID_PARAMETER, nullptr);
    }
    const bool download = access == GENERIC_READ;
    // ASCII only when the type bits are exactly ASCII; UNKNOWN, BINARY or both bits (flags 3) give
    // a binary transfer.
    const bool ascii = (flags & FTP_TRANSFER_TYPE_MASK) == FTP_TRANSFER_TYPE_ASCII;

    // Held until return, so the new file is published while the connection's call mutex is still
    // held.
    std::lock_guard lock(connection->CallMutex());
    if ((error = ConnectionState(*connection)) != 0) return FailWith<HINTERNET>(error, nullptr);
    OpenedTransfer opened;
    if ((error = connection->OpenTransfer(remotePath, download, ascii, opened)) != 0) {
        return FailWith<HINTERNET>(error, nullptr);
    }
    return Publish(std::make_shared<FtpFile>(connection, std::move(opened)));
}

BOOL InternetReadFile(HINTERNET fileHandle, void* buffer, DWORD toRead, DWORD* read) {
    ClearErrorDetail();
    // A null buffer is allowed only for a zero-byte read; *read is zeroed before the handle
    // checks, so every later failure leaves it 0.
    if (read == nullptr || (buffer == nullptr && toRead > 0)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
    *read = 0;
    DWORD error = 0;
    const auto file = LookUpAs<FtpFile>(fileHandle, ObjectKind::File, error);
    if (!file) return FailWith(error, FALSE);
    if (!file->IsDownload()) return FailWith(ERROR_INTERNET_INVALID_OPERATION, FALSE);
    // The file's own call mutex serialises reads on this handle.
    std::lock_guard lock(file->CallMutex());
    std::size_t produced = 0;
    error = file->Read(std::span(static_cast<char*>(buffer), toRead), produced);
    if (error != 0) return FailWith(error, FALSE);
    *read = static_cast<DWORD>(produced);
    return TRUE;
}

BOOL InternetWriteFile(HINTERNET fileHandle, const void* buffer, DWORD toWrite, DWORD* written) {
    ClearErrorDetail();
    // Same argument rules as a read; on success *written is the whole toWrite, never a partial
    // count.
    if (written == nullptr || (buffer == nullptr && toWrite > 0)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
    *written = 0;
    DWORD error = 0;
    const auto file = LookUpAs<FtpFile>(fileHandle, ObjectKind::File, error);
    if (!file) return FailWith(error, FALSE);
    if (file->IsDownload()) return FailWith(ERROR_INTERNET_INVALID_OPERATION, FALSE);
    std::lock_guard lock(file->CallMutex());
    error = file->Write(std::span(static_cast<const char*>(buffer), toWrite));
    if (error != 0) return FailWith(error, FALSE);
    *written = toWrite;
    return TRUE;
}

BOOL FtpFlushFile(HINTERNET fileHandle) {
    ClearErrorDetail();
    DWORD error = 0;
    const auto file = LookUpAs<FtpFile>(fileHandle, ObjectKind::File, error);
    if (!file) return FailWith(error, FALSE);
    // A download holds nothing of the caller's to send.
    if (file->IsDownload()) return TRUE;
    std::lock_guard lock(file->CallMutex());
    if ((error = file->Flush()) != 0) return FailWith(error, FALSE);
    return TRUE;
}

BOOL FtpCommandA(HINTERNET connectionHandle, BOOL expectResponse, DWORD flags, const char* command,
                 DWORD_PTR /*context*/, HINTERNET* commandHandle) {
    ClearErrorDetail();
    // Cleared first so the out handle is null on every failure; nothing below sets it.
    if (commandHandle != nullptr) *commandHandle = nullptr;
    DWORD error = 0;
    const auto connection = LookUpAs<FtpConnection>(connectionHandle, ObjectKind::Connection, error);
    if (!connection) return FailWith(error, FALSE);
    const std::string line = TextOrEmpty(command);
    if (line.empty() || !FitsOnOneLine(line)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
    // Commands with a data connection of their own are not offered.
    if (expectResponse) return FailWith(ERROR_NOT_SUPPORTED, FALSE);

    std::lock_guard lock(connection->CallMutex());
    if ((error = ConnectionState(*connection)) != 0) return FailWith(error, FALSE);
    // The type bits pick the code passed along with the command: ASCII gives 'A', BINARY 'I', and
    // none or both (flags 3) give 0.
    const DWORD type = flags & FTP_TRANSFER_TYPE_MASK;
    const char typeCode = type == FTP_TRANSFER_TYPE_ASCII ? 'A' : type == FTP_TRANSFER_TYPE_BINARY ? 'I' : 0;
    if ((error = connection->CallerCommand(typeCode, line)) != 0) return FailWith(error, FALSE);
    return TRUE;
}

// Reports on the last call, so it keeps the thread's error detail; *length is in and out and never
// counts a terminating NUL.
BOOL InternetGetLastResponseInfoA(DWORD* error, char* buffer, DWORD* length) {
    if (length == nullptr) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
    const std::string& text = LastResponseText();
    // The error number is written even when the buffer then proves too small.
    if (error != nullptr) *error = LastResponseError();
    // Too small: the needed length goes back in *length, so a 6-character reply with *length 5
    // fails and sets 6. A null buffer fails only when there is text to copy.
    if (text.size() > *length || (buffer == nullptr && !text.empty())) {
        *length = static_cast<DWORD>(text.size());
        return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    if (buffer != nullptr) {
        std::memcpy(buffer, text.data(), text.size());
        // A NUL is added only when there is room past the text: *length 6 for "230 OK" gets none,
        // *length 10 gets one at index 6.
        if (*length > text.size()) buffer[text.size()] = '\0';
    }
    *length = static_cast<DWORD>(text.size());
    return TRUE;
}

// Sets a time-out on a handle of any kind; children with no setting of their own inherit it
// through InternetObject::Timeout. An unknown option is refused before the value is looked at.
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, void* value, DWORD length) {
    ClearErrorDetail();
    const std::shared_ptr<InternetObject> object = FindHandle(handle);
    if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
    TimeoutKind kind;
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: kind = TimeoutKind::Connect; break;
    case INTERNET_OPTION_SEND_TIMEOUT: kind = TimeoutKind::Send; break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: kind = TimeoutKind::Receive; break;
    default: return FailWith(ERROR_INTERNET_INVALID_OPTION, FALSE);
    }
    if (value == nullptr || length < sizeof(DWORD)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
    DWORD milliseconds = 0;
    // Copied byte by byte, so the caller's DWORD need not be aligned.
    std::memcpy(&milliseconds, value, sizeof milliseconds);
    object->SetTimeout(kind, milliseconds);
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    ClearErrorDetail();
    // Taken out of the table first, so no later FindHandle sees it and a second close fails with
    // ERROR_INVALID_HANDLE; calls still holding the object keep it alive.
    const std::shared_ptr<InternetObject> object = RemoveHandle(handle);
    if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
    // The handle is gone even when OnClose reports an error.
    if (const DWORD error = object->OnClose()) return FailWith(error, FALSE);
    return TRUE;
}

namespace {

// Through void(*)(), the one function type any other may be cast to without a warning.
template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// Its constructor registers the twelve operations under the module name "WININET.DLL", pairing
// each name with its address.
struct WininetRegistrar {
    WininetRegistrar() {
        // Built here, not as a namespace-scope table: this runs before
        // ordinary static objects are initialised.
        const tarvel::ModuleExport exports[] = {
            {"InternetOpenA", Export(&InternetOpenA)},
            {"InternetSetStatusCallback", Export(&InternetSetStatusCallback)},
            {"InternetConnectA", Export(&InternetConnectA)},
            {"FtpFindFirstFileA", Export(&FtpFindFirstFileA)},
            {"FtpOpenFileA", Export(&FtpOpenFileA)},
            {"InternetReadFile", Export(&InternetReadFile)},
            {"InternetWriteFile", Export(&InternetWriteFile)},
            {"FtpFlushFile", Export(&FtpFlushFile)},
            {"FtpCommandA", Export(&FtpCommandA)},
            {"InternetGetLastResponseInfoA", Export(&InternetGetLastResponseInfoA)},
            {"InternetSetOptionA", Export(&InternetSetOptionA)},
            {"InternetCloseHandle", Export(&InternetCloseHandle)},
        };
        tarvel::RegisterModule("WININET.DLL", exports);
    }
};

}  // namespace

TARVEL_EARLY_INIT WininetRegistrar g_wininetRegistrar;
