// One logged-in FTP connection (the handle of InternetConnectA): the
// control dialogue, the representation type in force, a pending restart
// marker, the opening of transfers and the set-up of their data connections,
// passive or active, direct or through a proxy tunnel. A secure connection
// runs the dialogue over TLS from AUTH TLS on (explicit FTPS) or from its
// first byte (implicit FTPS), before any account data either way, and every
// data connection over TLS too, resuming the control connection's session.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "inet/control_connection.h"
#include "inet/file_size_parser.h"
#include "inet/internet_object.h"
#include "inet/proxy.h"
#include "inet/tls_context.h"
#include "inet/transport.h"

namespace tarvel::inet {

class Session;

// A data connection in the making: connected already (passive) or still
// listening for the server (active).
struct DataChannel {
    Transport socket;
    UniqueFd listener;
};

// A transfer the server has started, as its file handle takes it over.
struct OpenedTransfer {
    bool download = false;
    // ASCII was asked for but the transfer runs under TYPE I (a restart
    // marker was pending): line ends are converted on this side.
    bool convertAscii = false;
    Transport data;
    // A final reply that came with the start of the transfer.
    std::optional<FtpReply> earlyFinal;
};

// How the control connection is secured: not at all, by AUTH TLS after the
// greeting (explicit FTPS), or from the first byte (implicit FTPS).
enum class ControlTls { none, explicitAuth, implicit };

class FtpConnection final : public InternetObject {
public:
    FtpConnection(std::shared_ptr<InternetObject> session, std::string host, unsigned short port, bool passive,
                  ControlTls tls);

    // Resolves, connects, reads the greeting and logs in (with TLS, set up
    // before the greeting or after it, as `tls` says). An empty user logs in
    // as anonymous without sending the caller's password.
    DWORD Connect(const Session& session, DWORD_PTR context, const std::string& user, const std::string& password);

    // Serialises calls on the connection; a transfer in progress holds the
    // control connection until its file handle is closed.
    std::mutex& CallMutex() { return m_callMutex; }
    bool TransferBusy() const { return m_transferBusy.load(std::memory_order_acquire); }
    void SetTransferBusy(bool busy) { m_transferBusy.store(busy, std::memory_order_release); }

    ControlConnection& Control() { return m_control; }
    // A download closed before its final reply: the server's answer to the
    // dropped data connection (426, or 226 if everything had gone out) is
    // still on its way. It is read before the next command
    // (ControlConnection::ReadInterruptedFinalReply), so that closing never
    // waits for it and every command still reads its own reply.
    void OweFinalReply() { m_finalReplyOwed = true; }

    // Sends one line and reads the reply that ends it (1xx replies skipped).
    DWORD Command(std::string_view line, FtpReply& reply);
    // A command line of the caller's, after a switch to `type` ('A' or 'I';
    // 0 leaves the type as it is). The connection notes what the line
    // changes: after a TYPE the type in force is unknown, and a REST answered
    // 350 is the restart marker of the next open (any other answer drops it).
    // A refused type switch is an answer too: 0, the refusal is the last
    // response, and the line is not sent.
    DWORD CallerCommand(char type, std::string_view line);

    // The size and kind of one remote entry: MLST, else SIZE, else LIST;
    // its modification time too where MLST gives one, or with SIZE, MDTM.
    // ERROR_NO_MORE_FILES when the server says it does not exist or refuses
    // a step on the way; ERROR_INTERNET_EXTENDED_ERROR when it closes the
    // connection (421) instead. A time the server will not give is unknown,
    // not a failure.
    DWORD LookUp(const std::string& path, RemoteEntry& entry);

    // Opens RETR (download) or STOR of `path`: TYPE, the data connection,
    // the pending restart marker, then the transfer command. The marker is
    // used up, whether the open succeeds or not.
    DWORD OpenTransfer(const std::string& path, bool download, bool ascii, OpenedTransfer& opened);

    DWORD OnClose() override;

private:
    // TYPE I or TYPE A unless already in force.
    DWORD EnsureType(char type);
    // LookUp, with every refusal ERROR_INTERNET_EXTENDED_ERROR but those
    // that say the entry does not exist (ERROR_NO_MORE_FILES). The steps,
    // MLST, SIZE and LIST, each set `found` when they find the entry, and
    // return 0 without it to pass the look-up on to the next step; a step
    // whose command the server has refused is not taken again on this
    // connection (DeclinedStep).
    //
    // An answer with the command's own success code (250 to MLST, 213 to
    // SIZE) that does not read passes the look-up on too, but leaves the
    // step in use for the next one: the code shows that the server has the
    // command, and what did not read may belong to this entry alone (a size
    // past 64 bits, a facts line without a size), saying nothing of the
    // next. MDTM's unreadable time is taken the same way (AskModified).
    DWORD FindEntry(const std::string& path, RemoteEntry& entry);
    DWORD EntryFromMlst(const std::string& path, std::optional<RemoteEntry>& found);
    DWORD EntryFromSize(const std::string& path, std::optional<RemoteEntry>& found);
    DWORD EntryFromList(const std::string& path, std::optional<RemoteEntry>& found);
    // A look-up step's answer other than its command's success code
    // (RFC 959, 4.2): 421 ends the look-up as it ends the connection; a file
    // unavailable (450, 550) means there is no such entry (ERROR_NO_MORE_FILES);
    // any other answer (the command unknown, its argument refused, a refusal
    // for now, another code) says the server will not look entries up this
    // way: 0, the next step, and `stepRefused` set.
    static DWORD DeclinedStep(const FtpReply& reply, bool& stepRefused);
    // MDTM: the time, or nothing when the server refuses or answers what
    // does not read. Fails only as the connection fails (421 included).
    DWORD AskModified(const std::string& path, std::optional<std::uint64_t>& modified);
    // PASV/EPSV and connect, or listen and PORT/EPRT.
    DWORD PrepareData(DataChannel& channel);
    // Sends the transfer command and completes the data connection
    // (accepting the server in active mode; then the TLS handshake, if
    // secure, see kReplyBeforeDataHandshakeMs); returns once the 1xx reply
    // has been read too. A 2xx reply that already ends the transfer is
    // handed back in `earlyFinal`.
    DWORD StartTransfer(const std::string& command, DataChannel& channel, std::optional<FtpReply>& earlyFinal);
    // A transfer command's first reply: 3xx to 5xx refuse it, a 2xx ends it
    // already (`earlyFinal`), a 1xx announces the data.
    static DWORD TakeTransferReply(FtpReply reply, std::optional<FtpReply>& earlyFinal);
    // Reads that reply if it comes within `waitMs`; `answered` tells whether it did.
    DWORD AwaitTransferReply(DWORD waitMs, DataChannel& channel, std::optional<FtpReply>& earlyFinal, bool& answered);
    // Reads an owed final reply (ControlConnection::ReadInterruptedFinalReply),
    // then sends `line`.
    DWORD SendCommandLine(std::string_view line);
    DWORD ConnectControl(const Session& session, DWORD_PTR context, UniqueFd& connected);
    // The steps of a secure control connection: AUTH TLS (explicit only),
    // the handshake (StartControlTls), then PBSZ 0 and PROT P (ProtectData).
    // Any refusal is ERROR_INTERNET_SECURITY_CHANNEL_ERROR with the server's
    // reply as its reason (error_detail.h), never a reason to go on in clear.
    DWORD RequestTls();
    DWORD StartControlTls();
    DWORD ProtectData();
    DWORD Login(const std::string& user, const std::string& password);
    DWORD ConnectData(unsigned short port, UniqueFd& connected);
    // Waits for the server's data connection, reading replies meanwhile
    // (`answered` once one came).
    DWORD AcceptData(DataChannel& channel, std::optional<FtpReply>& earlyFinal, bool& answered);
    DWORD ReadListing(DataChannel& channel, std::string& listing);
    // A transfer the server has announced (1xx) failed on this side: its
    // final reply is still coming and is read
    // (ControlConnection::ReadInterruptedFinalReply), so the next command
    // reads its own reply; without it the connection is given up. A cancel
    // or a time-out waits for nothing more: the connection is given up at once.
    DWORD AbandonTransfer(DWORD error, DataChannel& channel, bool finalSeen);

    const std::string m_host;
    const unsigned short m_port;
    const bool m_passive;
    const ControlTls m_controlTls;
    std::optional<ProxyEntry> m_proxy;
    SocketAddress m_proxyAddress;
    SocketAddress m_serverAddress;

    std::mutex m_callMutex;
    std::atomic<bool> m_transferBusy{false};
    std::unique_ptr<TlsContext> m_tls;  // before m_control: outlives the connections using it
    ControlConnection m_control;
    char m_type = 0;
    bool m_epsvRefused = false;
    bool m_mlstRefused = false;
    bool m_sizeRefused = false;
    bool m_mdtmRefused = false;
    std::optional<std::string> m_restartMarker;  // from the caller's REST, for the next open
    bool m_finalReplyOwed = false;
};

}  // namespace tarvel::inet
