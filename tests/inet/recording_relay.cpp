#include "tests/inet/recording_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tarvel::inet::testing {
namespace {

// Bounds the wait for a client and each poll in Pump. When it passes with nothing ready, Run or
// Pump returns and the sockets close.
constexpr int kWaitMs = 30000;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE. A short send loops on the rest.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

RecordingRelay::RecordingRelay(std::uint16_t targetPort) : m_targetPort(targetPort) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || m_stop < 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when the constructor throws, so whichever descriptors were
        // opened are closed here.
        if (m_listener >= 0) ::close(m_listener);
        if (m_stop >= 0) ::close(m_stop);
        throw std::runtime_error("the relay cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

RecordingRelay::~RecordingRelay() {
    const std::uint64_t one = 1;
    // The eventfd stays readable once written, so it wakes whichever poll the thread is in,
    // whether in Run or in Pump.
    [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    ::close(m_listener);
    ::close(m_stop);
}

std::string RecordingRelay::ClientBytes() const {
    std::lock_guard lock(m_mutex);
    return m_clientBytes;
}

void RecordingRelay::Run() {
    pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_stop, POLLIN, 0}};
    if (::poll(waits, 2, kWaitMs) <= 0 || (waits[1].revents & POLLIN)) return;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = Loopback(m_targetPort);
    if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        Pump(client, server);
    }
    if (server >= 0) ::close(server);
    ::close(client);
}

void RecordingRelay::Pump(int client, int server) {
    bool clientOpen = true;
    bool serverOpen = true;
    char chunk[16384];
    while (clientOpen || serverOpen) {
        pollfd fds[3] = {
            {clientOpen ? client : -1, POLLIN, 0}, {serverOpen ? server : -1, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(fds, 3, kWaitMs) <= 0 || (fds[2].revents & POLLIN)) return;
        for (int side = 0; side < 2; ++side) {
            if (fds[side].revents == 0) continue;
            const int from = side == 0 ? client : server;
            const int to = side == 0 ? server : client;
            const ssize_t got = ::recv(from, chunk, sizeof chunk, 0);
            // On end of stream or an error from one side, only the other side's write half is
            // shut, which passes the end on. The loop goes on for the direction still open. A
            // closed side is polled as -1, which poll skips.
            if (got <= 0) {
                (side == 0 ? clientOpen : serverOpen) = false;
                ::shutdown(to, SHUT_WR);
                continue;
            }
            if (side == 0) {
                std::lock_guard lock(m_mutex);
                m_clientBytes.append(chunk, static_cast<std::size_t>(got));
            }
            if (!SendAll(to, chunk, static_cast<std::size_t>(got))) return;
        }
    }
}

}  // namespace tarvel::inet::testing
