/*
 * Runs loopback test peers, each on a thread of its own. A constructor opens a listener and a stop
 * pipe before it starts the thread, so the thread never sees a -1 descriptor. Shutdown writes one
 * byte into the pipe, which every poll on the thread also watches, then joins the thread before
 * any descriptor is closed. Each wait is bounded by kPeerWaitMs except the server's accept poll,
 * which waits only for a connection or the stop byte. received_ is appended only by the peer
 * thread and read only after the join.
 */
#include "tests/inet_proxy/loopback_peers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

#include "tests/support/proxies/loopback.h"

namespace tarvel::testing {
namespace {

// Thirty seconds of silence on any bounded wait ends that wait, so a stuck test cannot hang its
// peer for longer.
constexpr int kPeerWaitMs = 30000;

// Waits for `fd` to become readable; false when `stopFd` fired or the wait ran out.
bool WaitReadable(int fd, int stopFd) {
    // A negative stopFd is ignored by poll, which is how Play's Hold ending waits on the stop pipe
    // alone.
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{stopFd, POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), kPeerWaitMs) <= 0) return false;
    // Stop wins when both fire. POLLHUP and POLLERR count as readable too, so a closed connection
    // returns true and the recv that follows sees the close.
    return fds[1].revents == 0 && fds[0].revents != 0;
}

// Throws when ListenLoopback gives a negative descriptor or the pipe cannot be made, so the
// constructors that call it never start their thread.
void OpenListener(int& listener, uint16_t& port, int (&stop)[2]) {
    listener = ListenLoopback(port);
    if (listener < 0 || ::pipe(stop) != 0) throw std::runtime_error("cannot set up a loopback peer");
}

void CloseAll(int listener, int (&stop)[2]) {
    for (int fd : {listener, stop[0], stop[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace

GreetingEchoServer::GreetingEchoServer(std::string greeting) : greeting_(std::move(greeting)) {
    OpenListener(listener_, port_, stop_);
    thread_ = std::thread([this] { Serve(); });
}

// The stop byte wakes Serve's poll or Echo's wait. Closing waits for the join, so the thread never
// polls a closed descriptor.
GreetingEchoServer::~GreetingEchoServer() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    CloseAll(listener_, stop_);
}

void GreetingEchoServer::Serve() {
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{listener_, POLLIN, 0}, pollfd{stop_[0], POLLIN, 0}};
        // EINTR only retries the loop; any other poll error ends the server.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        // Stop is checked before the listener, so a connection still pending at shutdown is not
        // served.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Echo runs on the server thread, so a second connection waits in the backlog until the
        // first one ends.
        Echo(connection);
        ::close(connection);
    }
}

void GreetingEchoServer::Echo(int connection) {
    if (!WriteAll(connection, greeting_)) return;
    std::array<char, 4096> buffer{};
    // Ends on stop, on 30 s of silence, when the peer closes (recv returns 0), or when a write
    // fails; each chunk is echoed as it arrives.
    while (WaitReadable(connection, stop_[0])) {
        const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (n <= 0 || !WriteAll(connection, std::string(buffer.data(), static_cast<std::size_t>(n)))) return;
    }
}

ScriptedPeer::ScriptedPeer(std::vector<Step> script, End end) : script_(std::move(script)), end_(end) {
    OpenListener(listener_, port_, stop_);
    thread_ = std::thread([this] { Play(); });
}

ScriptedPeer::~ScriptedPeer() {
    Finish();
    CloseAll(listener_, stop_);
}

std::string ScriptedPeer::Finish() {
    // The joinable check lets Finish run again, and lets the destructor follow it; later calls
    // only return received_.
    if (thread_.joinable()) {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
    }
    return received_;
}

void ScriptedPeer::Play() {
    if (!WaitReadable(listener_, stop_[0])) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    bool ok = true;
    for (const Step& step : script_) {
        // Steps run in order, and each reply goes out only after its whole request was read. An
        // empty reply writes nothing and still counts as success.
        ok = ReadRequest(connection, step) && WriteAll(connection, step.reply);
        if (!ok) break;
    }
    // The chosen ending applies only when every step succeeded; a failed step just closes.
    if (ok && end_ == End::Hold) {
        WaitReadable(stop_[0], -1);
    } else if (ok && end_ == End::Reset) {
        // Lingering on with a zero timeout makes close send a reset instead of an orderly close.
        const linger abort{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(connection);
}

// Reading one byte at a time leaves any bytes past this request in the socket for the next step.
bool ScriptedPeer::ReadRequest(int connection, const Step& step) {
    const std::size_t start = received_.size();
    char c = 0;
    for (;;) {
        const std::size_t got = received_.size() - start;
        // got > 0 stops a blank line left over from the previous step from ending this one at
        // once.
        if (step.readBytes > 0 ? got >= step.readBytes : received_.ends_with("\r\n\r\n") && got > 0) return true;
        if (!WaitReadable(connection, stop_[0]) || ::recv(connection, &c, 1, 0) != 1) return false;
        received_.push_back(c);
    }
}

// Example: with count 5 and "ab\ncd" arriving, the result is "ab\n". Silence or a close gives
// whatever arrived so far, possibly nothing.
std::string ReadSome(int fd, std::size_t count) {
    std::string out;
    char c = 0;
    while (out.size() < count && (out.empty() || out.back() != '\n')) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, kPeerWaitMs) <= 0 || ::recv(fd, &c, 1, 0) != 1) break;
        out.push_back(c);
    }
    return out;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE; the loop covers partial sends.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tarvel::testing
