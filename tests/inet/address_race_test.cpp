// Connecting to a host with several addresses: the order the attempts take
// (IPv6 and IPv4 by turns) and the race between them, against loopback peers
// that accept, refuse, or never answer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "inet/address_race.h"
#include "inet/cancel_event.h"
#include "inet/inet.h"
#include "inet/resolver.h"

namespace tarvel::inet {
namespace {

constexpr DWORD kGenerousTimeoutMs = 20000;

SocketAddress Literal(const std::string& ip, unsigned short port = 21) {
    std::vector<SocketAddress> found;
    EXPECT_EQ(ResolveHost(ip, port, -1, kGenerousTimeoutMs, found), 0u) << ip;
    return found.empty() ? SocketAddress{} : found.front();
}

std::vector<std::string> IpTexts(const std::vector<SocketAddress>& addresses) {
    std::vector<std::string> texts;
    for (const SocketAddress& address : addresses) texts.push_back(address.IpText());
    return texts;
}

struct OrderCase {
    std::vector<std::string> resolved;
    std::vector<std::string> attempted;
};

TEST(InterleaveFamilies, IPv6FirstThenByTurnsEachFamilyInItsOwnOrder) {
    const OrderCase cases[] = {
        {{}, {}},
        {{"192.0.2.1", "192.0.2.2"}, {"192.0.2.1", "192.0.2.2"}},
        {{"2001:db8::1", "2001:db8::2"}, {"2001:db8::1", "2001:db8::2"}},
        {{"192.0.2.1", "2001:db8::1"}, {"2001:db8::1", "192.0.2.1"}},
        {{"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2"},
         {"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2"}},
        {{"192.0.2.1", "192.0.2.2", "192.0.2.3", "2001:db8::1", "2001:db8::2"},
         {"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2", "192.0.2.3"}},
        {{"2001:db8::3", "2001:db8::1", "2001:db8::2", "192.0.2.9"},
         {"2001:db8::3", "192.0.2.9", "2001:db8::1", "2001:db8::2"}},
    };
    for (const OrderCase& c : cases) {
        std::vector<SocketAddress> resolved;
        for (const std::string& ip : c.resolved) resolved.push_back(Literal(ip));
        EXPECT_EQ(IpTexts(InterleaveFamilies(resolved)), c.attempted) << ::testing::PrintToString(c.resolved);
    }
}

// A TCP socket bound to a free port on 127.0.0.1.
UniqueFd BoundOnLoopback() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Peers on 127.0.0.1 for a race.
class Peers {
public:
    enum Kind { accepting, refusing, silent };

    Peers() {
        EXPECT_EQ(::listen(m_accepting.Get(), SOMAXCONN), 0);
        // Linux keeps one connection in the queue of a listener with a
        // backlog of 0 and drops the SYNs of any further one while that is
        // not accepted: a connection attempt there never hears back.
        EXPECT_EQ(::listen(m_silent.Get(), 0), 0);
        EXPECT_EQ(ConnectTcp(AddressOf(silent), -1, kGenerousTimeoutMs, m_silentQueueFiller), 0u);
    }

    SocketAddress AddressOf(Kind kind) const {
        const UniqueFd& fd = kind == accepting ? m_accepting : kind == refusing ? m_refusing : m_silent;
        return LocalAddress(fd.Get());
    }

    std::vector<SocketAddress> AddressesOf(const std::vector<Kind>& kinds) const {
        std::vector<SocketAddress> addresses;
        for (const Kind kind : kinds) addresses.push_back(AddressOf(kind));
        return addresses;
    }

private:
    UniqueFd m_accepting = BoundOnLoopback();
    UniqueFd m_refusing = BoundOnLoopback();  // bound, never listening: refused
    UniqueFd m_silent = BoundOnLoopback();
    UniqueFd m_silentQueueFiller;
};

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

struct RaceCase {
    const char* name;
    std::vector<Peers::Kind> peers;
    DWORD timeoutMs;
    DWORD error;
};

// Every address is tried in turn; the one that accepts wins (however long
// another keeps quiet before it), and every other attempt is closed.
TEST(RaceConnect, TheFirstAddressThatAnswersWinsOrTheRaceEndsWithTheTellingError) {
    const RaceCase cases[] = {
        // Tried one at a time, a silent address would hold the connect for
        // the whole time-out; in the race the next starts a moment later.
        {"silent then accepting", {Peers::silent, Peers::accepting}, 5000, 0},
        {"four silent then accepting",
         {Peers::silent, Peers::silent, Peers::silent, Peers::silent, Peers::accepting},
         5000,
         0},
        {"refused then accepting", {Peers::refusing, Peers::accepting}, kGenerousTimeoutMs, 0},
        {"accepting alone", {Peers::accepting}, kGenerousTimeoutMs, 0},
        {"all refused", {Peers::refusing, Peers::refusing}, kGenerousTimeoutMs, ERROR_INTERNET_CANNOT_CONNECT},
        {"none at all", {}, kGenerousTimeoutMs, ERROR_INTERNET_CANNOT_CONNECT},
        {"silent alone", {Peers::silent}, 1000, ERROR_INTERNET_TIMEOUT},
        // One still pending when time runs out: a time-out, not the refusal.
        {"silent then refused", {Peers::silent, Peers::refusing}, 1000, ERROR_INTERNET_TIMEOUT},
    };
    const Peers peers;
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SocketAddress> addresses = peers.AddressesOf(c.peers);
        const CancelEvent cancel;
        const std::size_t descriptorsBefore = OpenDescriptors();
        std::vector<std::string> started;
        RaceWinner winner;
        const DWORD error = RaceConnect(addresses, cancel.Fd(), c.timeoutMs, winner, [&](const SocketAddress& address) {
            started.push_back(address.IpText() + ":" + std::to_string(address.Port()));
        });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(started.size(), addresses.size());
        EXPECT_EQ(winner.fd.Valid(), error == 0);
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore + (winner.fd.Valid() ? 1 : 0));
        if (error != 0) continue;
        const SocketAddress good = peers.AddressOf(Peers::accepting);
        EXPECT_EQ(winner.address.Port(), good.Port());
        EXPECT_EQ(PeerAddress(winner.fd.Get()).Port(), good.Port());
    }
}

// A cancel ends the race while attempts are pending; the next one starts
// while the first is still waiting for an answer.
TEST(RaceConnect, CancelEndsTheRace) {
    const Peers peers;
    const std::vector<SocketAddress> addresses = peers.AddressesOf({Peers::silent, Peers::silent, Peers::silent});
    CancelEvent cancel;
    std::size_t started = 0;
    RaceWinner winner;
    const DWORD error = RaceConnect(addresses, cancel.Fd(), kGenerousTimeoutMs, winner, [&](const SocketAddress&) {
        if (++started == 2) cancel.Signal();
    });
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_EQ(started, 2u);
    EXPECT_FALSE(winner.fd.Valid());
}

}  // namespace
}  // namespace tarvel::inet
