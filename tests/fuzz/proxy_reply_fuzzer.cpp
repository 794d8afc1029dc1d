// The proxy's side of a tunnel request: the input (after a first byte that
// picks HTTP CONNECT or SOCKS5 and the kind of target host) is what the proxy
// sends before it closes. The answer is one of the documented codes, and the
// client never reads past the reply it accepts: a tunnelled byte stays.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "inet/proxy.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using tarvel::inet::ProxyEntry;

constexpr std::size_t kMaxReply = 64 * 1024;  // well inside a socket pair's buffer

struct SocketPair {
    int fds[2] = {-1, -1};
    SocketPair() { FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0); }
    ~SocketPair() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

// Length of a SOCKS5 exchange the client may accept: method reply, then
// VER REP RSV ATYP, the bound address and port. 0 when `reply` holds none.
std::size_t SocksReplyLength(std::string_view reply) {
    if (reply.size() < 6) return 0;
    std::size_t address = 0;
    switch (reply[5]) {
    case 1: address = 4; break;
    case 4: address = 16; break;
    case 3:
        if (reply.size() < 7) return 0;
        address = 1 + static_cast<unsigned char>(reply[6]);
        break;
    default: return 0;
    }
    return 2 + 4 + address + 2;
}

bool ContainsNoCase(std::string_view text, std::string_view lowerPart) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find(lowerPart) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxReply) return 0;
    const bool socks = (data[0] & 1) != 0;
    static const std::array<std::string, 4> kHosts = {"ftp.example.org", "192.0.2.7", "2001:db8::7", "[::1]"};
    const std::string& host = kHosts[(data[0] >> 1) % kHosts.size()];
    const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);

    SocketPair pair;
    const int client = pair.fds[0];
    const int proxy = pair.fds[1];
    FUZZ_CHECK(::send(proxy, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size()));
    FUZZ_CHECK(::shutdown(proxy, SHUT_WR) == 0);

    const ProxyEntry entry{socks ? ProxyEntry::Kind::Socks5 : ProxyEntry::Kind::Http, "proxy.example.org", 1080};
    const DWORD error = tarvel::inet::OpenProxyTunnel(client, -1, entry, host, 21, 10000);
    FUZZ_CHECK(error == 0 || error == 12007 || error == 12029 || error == 12030 || error == 12031);
    // "Name not resolved" only where an HTTP proxy says so.
    if (error == 12007) FUZZ_CHECK(!socks && ContainsNoCase(reply, "x-squid-error: err_dns_fail"));

    std::size_t left = 0;
    std::array<char, 4096> sink{};
    for (ssize_t n; (n = ::recv(client, sink.data(), sink.size(), MSG_DONTWAIT)) > 0;)
        left += static_cast<std::size_t>(n);
    const std::size_t taken = reply.size() - left;
    if (error != 0) return 0;

    const std::string_view accepted = reply.substr(0, taken);
    if (socks) {
        FUZZ_CHECK(taken == SocksReplyLength(reply));
        FUZZ_CHECK(accepted[0] == 5 && accepted[1] == 0 && accepted[2] == 5 && accepted[3] == 0);
    } else {
        // Header blocks up to the blank line that ends the accepted one.
        FUZZ_CHECK(accepted.ends_with("\n\n") || accepted.ends_with("\r\n\r\n"));
        const std::size_t statusLine = accepted.find_first_not_of("\r\n");
        FUZZ_CHECK(statusLine != std::string_view::npos && (accepted[statusLine] | 0x20) == 'h');
    }
    return 0;
}
