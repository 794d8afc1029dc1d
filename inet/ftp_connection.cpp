#include "inet/ftp_connection.h"

#include <netinet/in.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "inet/address_race.h"
#include "inet/ascii.h"
#include "inet/data_address_parser.h"
#include "inet/error_detail.h"
#include "inet/protocol_trace.h"
#include "inet/remote_path.h"
#include "inet/reply_class.h"
#include "inet/resolver.h"
#include "inet/session.h"

namespace tarvel::inet {
namespace {

constexpr std::size_t kMaxListingBytes = 1 << 20;
// RFC 4217 (section 7) leaves open whether a data connection's TLS handshake
// comes before or after the server's 1xx reply, and servers differ: some
// (pyftpdlib) reset a handshake that arrives before the transfer command,
// others (ftp-srv) hold the 1xx until the handshake is done. So the command
// goes first, and the handshake starts when the reply arrives or after this
// long without one, whichever comes first.
constexpr DWORD kReplyBeforeDataHandshakeMs = 1000;

// `line` is the command `word` (upper case), in any case, with or without arguments.
bool StartsWithWord(std::string_view line, std::string_view word) {
    return StartsWithNoCase(line, word) && (line.size() == word.size() || line[word.size()] == ' ');
}

// The server would not set up TLS: the failure stays that of a secure channel
// that could not be made, and the server's own words tell why ("500 Command
// not understood" from a server without TLS), as OpenSSL's do for a
// handshake that failed.
DWORD RefusedTls(const FtpReply& refusal) {
    SetErrorDetail(ERROR_INTERNET_SECURITY_CHANNEL_ERROR, TrimBlanks(refusal.text));
    return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
}

}  // namespace

FtpConnection::FtpConnection(std::shared_ptr<InternetObject> session, std::string host, unsigned short port,
                             bool passive, ControlTls tls)
    : InternetObject(ObjectKind::Connection, std::move(session)),
      m_host(std::move(host)),
      m_port(port),
      m_passive(passive),
      m_controlTls(tls) {}

DWORD FtpConnection::Connect(const Session& session, DWORD_PTR context, const std::string& user,
                             const std::string& password) {
    UniqueFd fd;
    if (const DWORD error = ConnectControl(session, context, fd)) return error;
    m_control.Attach(std::move(fd));
    // Implicit FTPS: TLS from the first byte, the greeting included.
    if (m_controlTls == ControlTls::implicit) {
        if (const DWORD error = StartControlTls()) return error;
    }
    FtpReply greeting;
    if (const DWORD error = m_control.ReadFinalReply(greeting, CancelFd(), Timeout(TimeoutKind::Receive))) {
        return error;
    }
    if (greeting.code != 220) return ERROR_INTERNET_EXTENDED_ERROR;
    if (m_controlTls == ControlTls::explicitAuth) {
        if (const DWORD error = RequestTls()) return error;
        if (const DWORD error = StartControlTls()) return error;
    }
    if (m_controlTls != ControlTls::none) {
        if (const DWORD error = ProtectData()) return error;
    }
    return Login(user, password);
}

// Explicit FTPS as RFC 4217 (section 4) has it: AUTH TLS, accepted only with 234.
DWORD FtpConnection::RequestTls() {
    FtpReply reply;
    if (const DWORD error = Command("AUTH TLS", reply)) return error;
    return reply.code == 234 ? 0 : RefusedTls(reply);
}

DWORD FtpConnection::StartControlTls() {
    m_tls = TlsContext::Create(m_host);
    if (!m_tls) return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    return m_control.StartTls(*m_tls, CancelFd(), Timeout(TimeoutKind::Receive));
}

// RFC 4217, section 9: no protection buffer (TLS frames the data itself, so
// PBSZ 0) and data connections private (PROT P), each accepted only with a
// 2xx reply. The same for implicit FTPS, whose session starts secure.
DWORD FtpConnection::ProtectData() {
    FtpReply reply;
    for (const char* line : {"PBSZ 0", "PROT P"}) {
        if (const DWORD error = Command(line, reply)) return error;
        if (!IsPositive(reply)) return RefusedTls(reply);
    }
    return 0;
}

DWORD FtpConnection::ConnectControl(const Session& session, DWORD_PTR context, UniqueFd& connected) {
    m_proxy = session.ProxyFor(m_host);
    const std::string& targetHost = m_proxy ? m_proxy->host : m_host;
    const unsigned short targetPort = m_proxy ? m_proxy->port : m_port;
    const DWORD connectTimeout = Timeout(TimeoutKind::Connect);

    NotifyStatus(*this, context, INTERNET_STATUS_RESOLVING_NAME, targetHost);
    std::vector<SocketAddress> addresses;
    if (const DWORD error = ResolveHost(targetHost, targetPort, CancelFd(), connectTimeout, addresses)) return error;
    NotifyStatus(*this, context, INTERNET_STATUS_NAME_RESOLVED, addresses.front().IpText());

    // RFC 8305: the addresses race, IPv6 and IPv4 by turns, so one that
    // never answers costs a moment rather than the connect time-out.
    RaceWinner winner;
    DWORD error = RaceConnect(InterleaveFamilies(addresses), CancelFd(), connectTimeout, winner,
                              [&](const SocketAddress& address) {
                                  NotifyStatus(*this, context, INTERNET_STATUS_CONNECTING_TO_SERVER, address.IpText());
                              });
    if (error != 0) return error;
    const SocketAddress& address = winner.address;
    NotifyStatus(*this, context, INTERNET_STATUS_CONNECTED_TO_SERVER, address.IpText());
    TraceEvent("Connected to " + address.IpText() + " port " + std::to_string(address.Port()) +
               (m_proxy ? " (proxy)" : ""));
    if (m_proxy)
        m_proxyAddress = address;
    else
        m_serverAddress = address;
    connected = std::move(winner.fd);
    // Ours whether it reaches the server or a proxy: either way it carries
    // the control dialogue, quiet for as long as a transfer runs.
    EnableKeepAlive(connected.Get());
    if (m_proxy) {
        error = OpenProxyTunnel(connected.Get(), CancelFd(), *m_proxy, m_host, m_port, connectTimeout);
    }
    return error;
}

DWORD FtpConnection::Login(const std::string& user, const std::string& password) {
    const bool anonymous = user.empty();
    FtpReply reply;
    if (const DWORD error = Command("USER " + (anonymous ? std::string("anonymous") : user), reply)) return error;
    if (reply.code == 230) return 0;
    if (reply.code != 331) return ERROR_INTERNET_EXTENDED_ERROR;
    // The password line is sent and wiped; only the server's answer is kept.
    std::string passLine = "PASS " + (anonymous ? std::string("anonymous@") : password);
    const DWORD error = Command(passLine, reply);
    OPENSSL_cleanse(passLine.data(), passLine.size());
    if (error != 0) return error;
    return reply.code == 230 || reply.code == 202 ? 0 : ERROR_INTERNET_EXTENDED_ERROR;
}

DWORD FtpConnection::SendCommandLine(std::string_view line) {
    if (std::exchange(m_finalReplyOwed, false) && !m_control.Broken()) {
        FtpReply owed;
        m_control.ReadInterruptedFinalReply(owed, CancelFd(), Timeout(TimeoutKind::Receive));
    }
    return m_control.SendLine(line, CancelFd(), Timeout(TimeoutKind::Send));
}

DWORD FtpConnection::Command(std::string_view line, FtpReply& reply) {
    if (const DWORD error = SendCommandLine(line)) return error;
    return m_control.ReadFinalReply(reply, CancelFd(), Timeout(TimeoutKind::Receive));
}

DWORD FtpConnection::CallerCommand(char type, std::string_view line) {
    if (type != 0) {
        // A refused type switch is the caller's answer (it is the last
        // response now); the line is not sent.
        if (const DWORD error = EnsureType(type)) return error == ERROR_INTERNET_EXTENDED_ERROR ? 0 : error;
    }
    FtpReply reply;
    if (const DWORD error = Command(line, reply)) return error;
    if (StartsWithWord(line, "TYPE")) m_type = 0;
    if (StartsWithWord(line, "REST")) {
        std::string_view argument = line.substr(4);
        argument.remove_prefix(std::min(argument.size(), argument.find_first_not_of(' ')));
        m_restartMarker = reply.code == 350 ? std::optional<std::string>(argument) : std::nullopt;
    }
    return 0;
}

DWORD FtpConnection::OpenTransfer(const std::string& path, bool download, bool ascii, OpenedTransfer& opened) {
    std::optional<std::string> marker = std::exchange(m_restartMarker, std::nullopt);
    if (marker && *marker == "0") marker.reset();
    // A resumed transfer runs under TYPE I, which every server takes REST in;
    // an ASCII one then converts its line ends on this side.
    opened.download = download;
    opened.convertAscii = ascii && marker.has_value();
    if (const DWORD error = EnsureType(ascii && !marker ? 'A' : 'I')) return error;
    DataChannel channel;
    if (const DWORD error = PrepareData(channel)) return error;
    // RFC 959, section 4.1.3: REST is to be followed immediately by the
    // command that resumes the transfer. TYPE and the data connection set-up
    // now stand between the caller's REST and RETR/STOR, so the marker is
    // sent once more here, and has to be accepted (350) again.
    if (marker) {
        FtpReply reply;
        if (const DWORD error = Command("REST " + *marker, reply)) return error;
        if (reply.code != 350) return ERROR_INTERNET_EXTENDED_ERROR;
    }
    const std::string command = (download ? "RETR " : "STOR ") + path;
    if (const DWORD error = StartTransfer(command, channel, opened.earlyFinal)) return error;
    opened.data = std::move(channel.socket);
    return 0;
}

DWORD FtpConnection::EnsureType(char type) {
    if (m_type == type) return 0;
    FtpReply reply;
    if (const DWORD error = Command(type == 'A' ? "TYPE A" : "TYPE I", reply)) return error;
    if (!IsPositive(reply)) return ERROR_INTERNET_EXTENDED_ERROR;
    m_type = type;
    return 0;
}

DWORD FtpConnection::LookUp(const std::string& path, RemoteEntry& entry) {
    const DWORD error = FindEntry(path, entry);
    // The server closing the connection (421) is reported as it is; any
    // other refusal means there is no such entry.
    if (error == ERROR_INTERNET_EXTENDED_ERROR && !m_control.ClosedByServer()) return ERROR_NO_MORE_FILES;
    return error;
}

DWORD FtpConnection::FindEntry(const std::string& path, RemoteEntry& entry) {
    std::optional<RemoteEntry> found;
    if (!m_mlstRefused) {
        if (const DWORD error = EntryFromMlst(path, found)) return error;
    }
    if (!found && !m_sizeRefused) {
        if (const DWORD error = EntryFromSize(path, found)) return error;
    }
    if (!found) {
        if (const DWORD error = EntryFromList(path, found)) return error;
    }
    if (!found) return ERROR_NO_MORE_FILES;
    entry = std::move(*found);
    return 0;
}

DWORD FtpConnection::DeclinedStep(const FtpReply& reply, bool& stepRefused) {
    const ReplyClass replyClass = ClassifyReply(reply);
    if (replyClass == ReplyClass::ServiceClosing) return ERROR_INTERNET_EXTENDED_ERROR;
    if (IsFileUnavailable(replyClass)) return ERROR_NO_MORE_FILES;
    stepRefused = true;
    return 0;
}

DWORD FtpConnection::EntryFromMlst(const std::string& path, std::optional<RemoteEntry>& found) {
    FtpReply reply;
    if (const DWORD error = Command("MLST " + path, reply)) return error;
    // RFC 3659, 7.2: 250, the entry's facts on a line of their own.
    if (reply.code != 250) return DeclinedStep(reply, m_mlstRefused);
    found = ParseMlstReply(reply.text);
    return 0;
}

DWORD FtpConnection::EntryFromSize(const std::string& path, std::optional<RemoteEntry>& found) {
    // The size SIZE gives depends on the representation type (RFC 3659, 4),
    // and servers refuse SIZE under TYPE A, where it would depend on the conversion.
    if (const DWORD error = EnsureType('I')) return error;
    FtpReply reply;
    if (const DWORD error = Command("SIZE " + path, reply)) return error;
    // RFC 3659, 4.1: 213 and the size in octets.
    if (reply.code != 213) return DeclinedStep(reply, m_sizeRefused);
    const auto size = ParseSizeReply(reply.text);
    if (!size) return 0;
    found = RemoteEntry{};
    found->size = *size;
    return AskModified(path, found->modified);
}

DWORD FtpConnection::EntryFromList(const std::string& path, std::optional<RemoteEntry>& found) {
    DataChannel channel;
    if (const DWORD error = PrepareData(channel)) return error;
    std::optional<FtpReply> earlyFinal;
    if (const DWORD error = StartTransfer("LIST " + path, channel, earlyFinal)) return error;
    std::string listing;
    if (const DWORD error = ReadListing(channel, listing)) {
        return AbandonTransfer(error, channel, earlyFinal.has_value());
    }
    if (!earlyFinal) {
        // The listing has come whole: its final reply, with the whole receive
        // time-out as at the end of any complete transfer.
        FtpReply reply;
        if (const DWORD error = m_control.ReadFinalReply(reply, CancelFd(), Timeout(TimeoutKind::Receive))) {
            return error;
        }
        if (!IsPositive(reply)) return ERROR_INTERNET_EXTENDED_ERROR;
    }
    const std::string name = BaseName(path);
    std::vector<RemoteEntry> entries;
    std::size_t pos = 0;
    while (pos < listing.size()) {
        std::size_t end = listing.find('\n', pos);
        if (end == std::string::npos) end = listing.size();
        if (auto parsed = ParseListLine(std::string_view(listing).substr(pos, end - pos))) entries.push_back(*parsed);
        pos = end + 1;
    }
    for (const RemoteEntry& candidate : entries) {
        if (candidate.name == name) {
            found = candidate;
            return 0;
        }
    }
    // A listing of one file may name it by its full path or in some other form.
    if (entries.size() == 1 && !entries.front().isDirectory) found = entries.front();
    return 0;
}

DWORD FtpConnection::AskModified(const std::string& path, std::optional<std::uint64_t>& modified) {
    if (m_mdtmRefused) return 0;
    FtpReply reply;
    if (const DWORD error = Command("MDTM " + path, reply)) return error;
    // RFC 3659, 3.1: 213 and the time-val. A time that does not read is
    // unknown for this look-up only, as an unreadable answer to the steps
    // before (see FindEntry).
    if (reply.code == 213) {
        modified = ParseMdtmReply(reply.text);
        return 0;
    }
    // RFC 3659, 3.2: 550 where the time is not available for this file; the
    // next file may have one. A server without MDTM at all (NotImplemented)
    // is not asked again on this connection.
    switch (ClassifyReply(reply)) {
    case ReplyClass::ServiceClosing: return ERROR_INTERNET_EXTENDED_ERROR;
    case ReplyClass::NotImplemented: m_mdtmRefused = true; return 0;
    default: return 0;
    }
}

DWORD FtpConnection::ReadListing(DataChannel& channel, std::string& listing) {
    std::vector<char> chunk(16384);
    for (;;) {
        std::size_t received = 0;
        const DWORD error = channel.socket.Receive(chunk, CancelFd(), Timeout(TimeoutKind::Receive), received);
        if (error != 0) return error;
        if (received == 0) break;
        if (listing.size() + received > kMaxListingBytes) return ERROR_INTERNET_CONNECTION_ABORTED;
        listing.append(chunk.data(), received);
    }
    channel.socket.Reset();
    return 0;
}

DWORD FtpConnection::PrepareData(DataChannel& channel) {
    FtpReply reply;
    if (m_passive) {
        std::optional<unsigned short> port;
        if (!m_epsvRefused) {
            if (const DWORD error = Command("EPSV", reply)) return error;
            if (reply.code == 229) {
                // RFC 2428, 3: 229 and the port between delimiters.
                port = ParseEpsvPort(reply.text);
                // An answer this side cannot read: PASV may fare better. The
                // answer names no file, so the next would not read either:
                // EPSV is not asked again on this connection.
                if (!port) m_epsvRefused = true;
            } else if (FirstDigitClass(ClassifyReply(reply)) == ReplyClass::PermanentNegative) {
                // Refused for good (5yz, RFC 959, 4.2: not to be asked again
                // as it is): PASV now and from now on.
                m_epsvRefused = true;
            } else {
                // Refused for now (4yz), or an answer EPSV does not have.
                return ERROR_INTERNET_EXTENDED_ERROR;
            }
        }
        if (!port) {
            if (const DWORD error = Command("PASV", reply)) return error;
            if (reply.code != 227) return ERROR_INTERNET_EXTENDED_ERROR;
            // Only the port is taken: the data connection goes where the control connection goes.
            port = ParsePasvPort(reply.text);
            if (!port) return ERROR_INTERNET_EXTENDED_ERROR;
        }
        UniqueFd connected;
        if (const DWORD error = ConnectData(*port, connected)) return error;
        TraceEvent("Data connection to port " + std::to_string(*port) + " (passive)");
        channel.socket = Transport(std::move(connected));
        return 0;
    }

    // Active mode: the server has to reach us, which no tunnel carries.
    if (m_proxy) return ERROR_INTERNET_INVALID_OPERATION;
    SocketAddress local = LocalAddress(m_control.Fd());
    local.SetPort(0);
    UniqueFd listener(::socket(local.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!listener.Valid()) return ERROR_INTERNET_INTERNAL_ERROR;
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0 ||
        ::listen(listener.Get(), 1) != 0) {
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
    const SocketAddress bound = LocalAddress(listener.Get());
    const std::string command =
        bound.Family() == AF_INET ? "PORT " + FormatPortArgument(bound) : "EPRT " + FormatEprtArgument(bound);
    if (const DWORD error = Command(command, reply)) return error;
    if (!IsPositive(reply)) return ERROR_INTERNET_EXTENDED_ERROR;
    channel.listener = std::move(listener);
    return 0;
}

DWORD FtpConnection::ConnectData(unsigned short port, UniqueFd& connected) {
    const DWORD connectTimeout = Timeout(TimeoutKind::Connect);
    if (m_proxy) {
        if (const DWORD error = ConnectTcp(m_proxyAddress, CancelFd(), connectTimeout, connected, false)) return error;
        return OpenProxyTunnel(connected.Get(), CancelFd(), *m_proxy, m_host, port, connectTimeout);
    }
    SocketAddress address = PeerAddress(m_control.Fd());
    address.SetPort(port);
    return ConnectTcp(address, CancelFd(), connectTimeout, connected, false);
}

DWORD FtpConnection::StartTransfer(const std::string& command, DataChannel& channel,
                                   std::optional<FtpReply>& earlyFinal) {
    earlyFinal.reset();
    if (const DWORD error = SendCommandLine(command)) return error;
    if (!m_tls) {
        FtpReply reply;
        if (const DWORD error = m_control.ReadReply(reply, CancelFd(), Timeout(TimeoutKind::Receive))) return error;
        if (const DWORD error = TakeTransferReply(std::move(reply), earlyFinal)) return error;
        bool answered = true;
        return channel.listener.Valid() ? AcceptData(channel, earlyFinal, answered) : 0;
    }
    bool answered = false;
    if (channel.listener.Valid()) {
        // Active: the server connects after the command, maybe before its reply.
        if (const DWORD error = AcceptData(channel, earlyFinal, answered)) return error;
    }
    if (!answered) {
        if (const DWORD error = AwaitTransferReply(kReplyBeforeDataHandshakeMs, channel, earlyFinal, answered)) {
            return error;
        }
        if (!answered) TraceEvent("No reply yet: the data connection's handshake first");
    }
    const DWORD handshake = channel.socket.StartTls(*m_tls, false, CancelFd(), Timeout(TimeoutKind::Receive));
    TraceHandshake("data", handshake);
    if (handshake != 0) return AbandonTransfer(handshake, channel, earlyFinal.has_value());
    if (answered) return 0;
    FtpReply reply;
    if (const DWORD error = m_control.ReadReply(reply, CancelFd(), Timeout(TimeoutKind::Receive))) {
        channel.socket.Reset();
        return error;
    }
    if (const DWORD error = TakeTransferReply(std::move(reply), earlyFinal)) {
        channel.socket.Reset();
        return error;
    }
    return 0;
}

DWORD FtpConnection::TakeTransferReply(FtpReply reply, std::optional<FtpReply>& earlyFinal) {
    // RFC 959, 4.2: 1yz, the data connection is about to be used; 2yz, the
    // transfer is over already; anything else refuses it.
    switch (ClassifyReply(reply)) {
    case ReplyClass::PositivePreliminary: return 0;
    case ReplyClass::PositiveCompletion: earlyFinal = std::move(reply); return 0;
    default: return ERROR_INTERNET_EXTENDED_ERROR;
    }
}

DWORD FtpConnection::AwaitTransferReply(DWORD waitMs, DataChannel& channel, std::optional<FtpReply>& earlyFinal,
                                        bool& answered) {
    const Deadline deadline(waitMs);
    for (;;) {
        FtpReply reply;
        bool complete = false;
        if (const DWORD error = m_control.PollReply(reply, complete)) return error;
        if (complete) {
            answered = true;
            return TakeTransferReply(std::move(reply), earlyFinal);
        }
        if (deadline.Passed()) return 0;
        // A reply already decrypted does not make the socket readable: look again at once.
        WaitTarget replies{m_control.Fd(), m_control.WaitEvents(), m_control.HasBuffered()};
        const WaitResult waited = WaitForAny(std::span(&replies, 1), CancelFd(), deadline);
        if (waited == WaitResult::Cancelled || waited == WaitResult::Failed) {
            return AbandonTransfer(ErrorFromWait(waited), channel, false);
        }
    }
}

DWORD FtpConnection::AbandonTransfer(DWORD error, DataChannel& channel, bool finalSeen) {
    channel.socket.Reset();
    channel.listener.Reset();
    if (finalSeen || m_control.Broken()) return error;
    if (error == ERROR_INTERNET_OPERATION_CANCELLED || error == ERROR_INTERNET_TIMEOUT) {
        m_control.MarkBroken();
        return error;
    }
    FtpReply reply;
    m_control.ReadInterruptedFinalReply(reply, CancelFd(), Timeout(TimeoutKind::Receive));
    return error;
}

// Waits for the server's data connection, and on the control connection for
// a reply that says it will not come (425 and the like).
DWORD FtpConnection::AcceptData(DataChannel& channel, std::optional<FtpReply>& earlyFinal, bool& answered) {
    const SocketAddress server = PeerAddress(m_control.Fd());
    const Deadline deadline(Timeout(TimeoutKind::Connect));
    for (;;) {
        // Checked on every pass: replies that keep arriving must not hold the wait open.
        if (CancelSignalled(CancelFd())) {
            return AbandonTransfer(ERROR_INTERNET_OPERATION_CANCELLED, channel, earlyFinal.has_value());
        }
        if (deadline.Passed()) return AbandonTransfer(ERROR_INTERNET_TIMEOUT, channel, earlyFinal.has_value());
        if (!earlyFinal) {
            FtpReply reply;
            bool complete = false;
            if (const DWORD error = m_control.PollReply(reply, complete)) return error;
            if (complete) {
                answered = true;
                if (const DWORD error = TakeTransferReply(std::move(reply), earlyFinal)) {
                    channel.listener.Reset();
                    return error;
                }
                continue;  // more may be buffered behind it
            }
        }
        // The control connection is watched until a final reply is in; one
        // already decrypted does not make the socket readable.
        WaitTarget targets[] = {{channel.listener.Get(), POLLIN},
                                {m_control.Fd(), m_control.WaitEvents(), m_control.HasBuffered()}};
        const WaitTarget& listener = targets[0];
        const WaitResult waited = WaitForAny(std::span(targets, earlyFinal ? 1 : 2), CancelFd(), deadline);
        if (waited != WaitResult::Ready) return AbandonTransfer(ErrorFromWait(waited), channel, earlyFinal.has_value());
        if (!listener.ready) continue;
        UniqueFd accepted(::accept4(channel.listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!accepted.Valid()) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
            return AbandonTransfer(ERROR_INTERNET_CANNOT_CONNECT, channel, earlyFinal.has_value());
        }
        // Anyone but the server itself is turned away.
        if (!PeerAddress(accepted.Get()).SameHost(server)) {
            TraceEvent("Data connection from " + PeerAddress(accepted.Get()).IpText() + " turned away");
            continue;
        }
        TraceEvent("Data connection from " + PeerAddress(accepted.Get()).IpText() + " (active)");
        channel.socket = Transport(std::move(accepted));
        channel.listener.Reset();
        return 0;
    }
}

DWORD FtpConnection::OnClose() {
    Cancel();
    std::unique_lock lock(m_callMutex, std::try_to_lock);
    // A call still running on another thread has been woken by Cancel and
    // owns the control connection until it returns; leave it alone then.
    if (!lock.owns_lock() || TransferBusy()) return 0;
    // A courtesy QUIT, sent only if the socket takes it at once.
    if (!m_control.Broken() && m_control.Fd() >= 0) m_control.SendLineNow("QUIT");
    m_control.Shutdown();
    return 0;
}

}  // namespace tarvel::inet
