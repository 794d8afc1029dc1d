/*
 * A scripted FTP peer that runs on a background thread and listens on a loopback port chosen by
 * the kernel. The constructor starts Run. Run accepts up to m_sessions control connections, one
 * after another, and for each one hands a fresh Session to the script, then closes whatever data
 * sockets the script left open. Every wait polls the awaited descriptor together with the m_stop
 * eventfd, bounded by kWaitMs. Once the destructor writes to m_stop, every current and later poll
 * returns at once, so the thread ends and can be joined. m_mutex guards the counters, the received
 * lines and the finished flag, because the test thread reads them while Run writes them.
 */
#include "tests/support/fake_ftp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace tarvel::test {
namespace {

// Upper bound for each single poll, not for a whole exchange.
constexpr int kWaitMs = 30000;

// The zeroed sin_port asks the kernel for any free port, and getsockname reads back the one it
// chose. Returns -1 on any failure and then leaves `port` untouched.
int ListenOnLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Setting -1 makes repeated calls harmless: Run closes descriptors a Session may have closed
// already.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

FakeFtpPeer::FakeFtpPeer(Script script, int sessions) : m_script(std::move(script)), m_sessions(sessions) {
    m_listener = ListenOnLoopback(m_port);
    // Once written, the eventfd counter is never read back, so it stays readable and every later
    // poll sees the stop.
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    if (m_listener < 0 || m_stop < 0) throw std::runtime_error("fake peer cannot listen");
    // Started last, so Run only ever sees a valid listener and stop descriptor.
    m_thread = std::thread([this] { Run(); });
}

FakeFtpPeer::~FakeFtpPeer() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
    // Joined before the descriptors close, so Run never polls a closed descriptor.
    m_thread.join();
    CloseFd(m_listener);
    CloseFd(m_stop);
}

void FakeFtpPeer::Run() {
    // m_finished is set only when all m_sessions sessions have been served. An early return on
    // time-out, stop or accept failure leaves it false.
    for (int served = 0; served < m_sessions; ++served) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop, POLLIN, 0}};
        // A time-out, an error or a stop ends Run. A stop takes precedence even when a connection
        // is also pending.
        if (::poll(fds, 2, kWaitMs) <= 0 || (fds[1].revents & POLLIN)) return;
        int control = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (control < 0) return;
        {
            std::lock_guard lock(m_mutex);
            ++m_accepted;
        }
        // Each connection gets a new Session, so unread bytes from an earlier connection never
        // carry over.
        Session session(*this, control);
        m_script(session);
        // Data sockets are closed after the script whatever it did, before the next accept.
        CloseFd(session.m_data);
        CloseFd(session.m_dataListener);
        CloseFd(control);
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

int FakeFtpPeer::SessionsAccepted() const {
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

void FakeFtpPeer::Record(std::string line) {
    std::lock_guard lock(m_mutex);
    m_received.push_back(std::move(line));
}

std::vector<std::string> FakeFtpPeer::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool FakeFtpPeer::ScriptFinished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool FakeFtpPeer::Session::WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_peer.m_stop, POLLIN, 0}};
    // True only if the awaited descriptor itself has events and no stop was signalled. A hang-up
    // or error counts as readable, and the following recv then reports it.
    return ::poll(fds, 2, kWaitMs) > 0 && !(fds[1].revents & POLLIN) && fds[0].revents != 0;
}

bool FakeFtpPeer::Session::Send(std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a write to a closed client into an error return instead of SIGPIPE,
        // which would end the whole test program.
        const ssize_t sent = ::send(m_control, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Splits buffered input at LF and drops one trailing CR. For example, with "USER a\r\nPA" pending,
// it returns "USER a" and keeps "PA" until more arrives. Each returned line is recorded for
// Received before it is handed to the script.
std::optional<std::string> FakeFtpPeer::Session::ReadLine() {
    for (;;) {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            m_peer.Record(line);
            return line;
        }
        if (!WaitReadable(m_control)) return std::nullopt;
        char chunk[4096];
        const ssize_t got = ::recv(m_control, chunk, sizeof chunk, 0);
        // At close, a final fragment with no LF is never returned or recorded.
        if (got <= 0) return std::nullopt;
        m_pending.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> FakeFtpPeer::Session::ReadUntil(std::string_view verb, std::string_view reply) {
    for (;;) {
        auto line = ReadLine();
        if (!line) return std::nullopt;
        std::string upper = *line;
        // Only a copy is upper-cased, so "user bob" matches "USER" but is returned as sent. The
        // match is a prefix test, so "USERX" would match too.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.compare(0, verb.size(), verb) == 0) return line;
        // Every skipped line is answered, so a client that sends extra commands first still gets
        // replies.
        if (!Send(reply)) return std::nullopt;
    }
}

bool FakeFtpPeer::Session::GreetAndLogin() {
    if (!Send("220 Fake peer ready.\r\n")) return false;
    // Lines before USER and before PASS get the default "200 OK." reply.
    if (!ReadUntil("USER") || !Send("331 Password required.\r\n")) return false;
    return ReadUntil("PASS") && Send("230 Logged in.\r\n");
}

std::uint16_t FakeFtpPeer::Session::ListenForData() {
    // Replaces any earlier data listener, so repeated calls leave only one open.
    CloseFd(m_dataListener);
    std::uint16_t port = 0;
    m_dataListener = ListenOnLoopback(port);
    // On failure, `port` keeps its initial 0 and m_dataListener is -1, so a later AcceptData
    // fails.
    return port;
}

bool FakeFtpPeer::Session::AcceptData() {
    if (m_dataListener < 0 || !WaitReadable(m_dataListener)) return false;
    CloseFd(m_data);
    m_data = ::accept4(m_dataListener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_data >= 0;
}

// Binding to `sourceIp` makes the connection come from that loopback address, so the client sees a
// peer other than the control connection's.
bool FakeFtpPeer::Session::ConnectData(const std::string& ip, std::uint16_t port, const std::string& sourceIp) {
    CloseFd(m_data);
    m_data = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    // Any failing step closes the half-made socket and leaves m_data at -1.
    if (m_data < 0 || ::inet_pton(AF_INET, sourceIp.c_str(), &source.sin_addr) != 1 ||
        ::inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1 ||
        ::bind(m_data, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(m_data, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        CloseFd(m_data);
        return false;
    }
    return true;
}

bool FakeFtpPeer::Session::SendData(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_data, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string FakeFtpPeer::Session::ReceiveDataUntilClose() {
    std::string received;
    // Ends at an orderly close, a time-out or a stop, and returns whatever arrived before that.
    while (m_data >= 0 && WaitReadable(m_data)) {
        char chunk[16384];
        const ssize_t got = ::recv(m_data, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    return received;
}

std::string FakeFtpPeer::Session::ReceiveData(std::size_t count) {
    std::string received;
    while (received.size() < count && m_data >= 0 && WaitReadable(m_data)) {
        char chunk[16384];
        // Caps each read at what is still owed, so bytes beyond `count` stay in the socket. For
        // example, count 20000 takes at most 16384 bytes and then at most 3616.
        const std::size_t want = std::min(sizeof chunk, count - received.size());
        const ssize_t got = ::recv(m_data, chunk, want, 0);
        if (got <= 0) break;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    return received;
}

void FakeFtpPeer::Session::CloseData() { CloseFd(m_data); }

void FakeFtpPeer::Session::ResetData() {
    if (m_data < 0) return;
    // Linger on with a zero timeout makes close send a TCP reset instead of a FIN.
    const linger reset{1, 0};
    ::setsockopt(m_data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    CloseFd(m_data);
}

void FakeFtpPeer::Session::WaitForClientClose() {
    // Discards anything the client still sends until it closes, the wait times out or the peer
    // stops.
    while (WaitReadable(m_control)) {
        char chunk[4096];
        if (::recv(m_control, chunk, sizeof chunk, 0) <= 0) return;
    }
}

}  // namespace tarvel::test
