// Proxy selection (proxy lists, environment) and tunnel set-up through HTTP
// CONNECT and SOCKS5 proxies.
#include "inet/proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <span>
#include <vector>

namespace tarvel::inet {
namespace {

constexpr DWORD kOk = 0;
constexpr DWORD kErrInvalidParameter = 87;
constexpr DWORD kErrTimeout = 12002;
constexpr DWORD kErrNameNotResolved = 12007;
constexpr DWORD kErrCancelled = 12017;
constexpr DWORD kErrCannotConnect = 12029;
constexpr DWORD kErrConnectionAborted = 12030;
constexpr DWORD kErrConnectionReset = 12031;

constexpr uint16_t kDefaultHttpProxyPort = 80;
constexpr uint16_t kDefaultSocksPort = 1080;
constexpr std::size_t kMaxHttpReplyHeader = 16 * 1024;
constexpr int kMaxInterimReplies = 16;
constexpr std::size_t kMaxSocksHostName = 255;

// ---------------------------------------------------------------------------
// Text helpers

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = Trim(text.substr(start, end - start));
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string_view StripBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// ---------------------------------------------------------------------------
// Proxy addresses

// Strips a URL scheme and returns the kind it names. No scheme keeps `fallback`;
// a scheme we cannot speak gives std::nullopt.
std::optional<ProxyEntry::Kind> TakeUrlScheme(std::string_view& address, ProxyEntry::Kind fallback) {
    const std::size_t sep = address.find("://");
    if (sep == std::string_view::npos) return fallback;
    const std::string scheme = Lower(address.substr(0, sep));
    address.remove_prefix(sep + 3);
    if (scheme == "http") return ProxyEntry::Kind::Http;
    if (scheme == "socks5" || scheme == "socks5h" || scheme == "socks") return ProxyEntry::Kind::Socks5;
    return std::nullopt;
}

std::optional<uint16_t> ParsePort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool IsUsableHostName(std::string_view host) {
    if (host.empty() || host.size() > kMaxSocksHostName) return false;
    return std::none_of(host.begin(), host.end(),
                        [](char c) { return c == '\0' || IsBlank(c) || c == '/' || c == '@' || c == '[' || c == ']'; });
}

// Parses "[scheme://][user[:password]@]host[:port][/...]" into a proxy entry.
std::optional<ProxyEntry> ParseProxyAddress(std::string_view address, ProxyEntry::Kind fallback) {
    const std::optional<ProxyEntry::Kind> kind = TakeUrlScheme(address, fallback);
    if (!kind) return std::nullopt;
    if (const std::size_t slash = address.find('/'); slash != std::string_view::npos)
        address = address.substr(0, slash);
    // Credentials cannot be offered; a proxy that wants them refuses the tunnel.
    if (const std::size_t at = address.rfind('@'); at != std::string_view::npos) address.remove_prefix(at + 1);

    std::string_view host = address;
    std::string_view portText;
    if (!address.empty() && address.front() == '[') {
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = address.substr(1, close - 1);
        std::string_view rest = address.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            portText = rest.substr(1);
            if (portText.empty()) return std::nullopt;
        }
    } else if (const std::size_t colon = address.rfind(':'); colon != std::string_view::npos) {
        if (address.find(':') != colon) return std::nullopt;  // bare IPv6 without brackets is ambiguous
        host = address.substr(0, colon);
        portText = address.substr(colon + 1);
        if (portText.empty()) return std::nullopt;
    }
    if (!IsUsableHostName(host)) return std::nullopt;

    uint16_t port = *kind == ProxyEntry::Kind::Socks5 ? kDefaultSocksPort : kDefaultHttpProxyPort;
    if (!portText.empty()) {
        const std::optional<uint16_t> parsed = ParsePort(portText);
        if (!parsed) return std::nullopt;
        port = *parsed;
    }
    return ProxyEntry{*kind, std::string(host), port};
}

// ---------------------------------------------------------------------------
// Environment

std::string_view EnvValue(const char* lowerName, const char* upperName) {
    for (const char* name : {lowerName, upperName}) {
        const char* value = std::getenv(name);
        if (value != nullptr && !Trim(value).empty()) return Trim(value);
    }
    return {};
}

bool BypassesProxy(std::string_view noProxy, std::string_view targetHost) {
    const std::string target = Lower(StripBrackets(Trim(targetHost)));
    for (std::string_view entry : Split(noProxy, ", ")) {
        if (entry == "*") return true;
        std::string_view name = entry;
        if (!name.empty() && name.front() == '[') {
            name = name.substr(0, name.find(']') + 1);  // "[::1]:21" -> "[::1]"
        } else if (name.find(':') == name.rfind(':')) {
            name = name.substr(0, name.find(':'));  // "host:21" -> "host"; IPv6 literals keep theirs
        }
        name = StripBrackets(name);
        while (!name.empty() && name.front() == '.') name.remove_prefix(1);
        if (name.empty()) continue;
        const std::string suffix = Lower(name);
        if (target == suffix || EndsWith(target, "." + suffix)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Waiting and transfer on the proxy connection, with a deadline and a cancel descriptor

using Clock = std::chrono::steady_clock;

class Channel {
public:
    Channel(int fd, int cancelFd, int timeoutMs) : fd_(fd), cancelFd_(cancelFd), unlimited_(timeoutMs < 0) {
        if (!unlimited_) deadline_ = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }

    DWORD SendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (const DWORD error = Wait(POLLOUT); error != kOk) return error;
                continue;
            }
            return ErrorFromErrno(sent < 0 ? errno : EPIPE);
        }
        return kOk;
    }

    // Reads exactly out.size() bytes; never more.
    DWORD ReadExact(std::span<char> out) {
        std::size_t got = 0;
        while (got < out.size()) {
            // Bytes that keep arriving must not keep the call from its deadline or its cancel.
            if (CancelRequested()) return kErrCancelled;
            if (Expired()) return kErrTimeout;
            const ssize_t n = ::recv(fd_, out.data() + got, out.size() - got, MSG_DONTWAIT);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) return kErrConnectionAborted;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (const DWORD error = Wait(POLLIN); error != kOk) return error;
                continue;
            }
            return ErrorFromErrno(errno);
        }
        return kOk;
    }

    bool Expired() const { return !unlimited_ && Clock::now() >= deadline_; }

    bool CancelRequested() const {
        if (cancelFd_ < 0) return false;
        pollfd pfd{cancelFd_, POLLIN, 0};
        return ::poll(&pfd, 1, 0) > 0 && pfd.revents != 0;
    }

private:
    DWORD Wait(short events) {
        for (;;) {
            int waitMs = -1;
            if (!unlimited_) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
                if (left <= 0) return CancelRequested() ? kErrCancelled : kErrTimeout;
                waitMs = static_cast<int>(std::min<long long>(left, 1 << 30));
            }
            std::array<pollfd, 2> fds{pollfd{fd_, events, 0}, pollfd{cancelFd_, POLLIN, 0}};
            const int ready = ::poll(fds.data(), cancelFd_ >= 0 ? 2 : 1, waitMs);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return ErrorFromErrno(errno);
            }
            if (cancelFd_ >= 0 && fds[1].revents != 0) return kErrCancelled;
            if (fds[0].revents != 0) return kOk;  // ready, or an error the next call reports
        }
    }

    static DWORD ErrorFromErrno(int error) {
        switch (error) {
        case ECONNRESET: return kErrConnectionReset;
        case ETIMEDOUT: return kErrTimeout;
        case ECONNREFUSED:
        case EHOSTUNREACH:
        case ENETUNREACH: return kErrCannotConnect;
        default: return kErrConnectionAborted;
        }
    }

    int fd_;
    int cancelFd_;
    bool unlimited_;
    Clock::time_point deadline_{};
};

// ---------------------------------------------------------------------------
// HTTP CONNECT

std::string HostForRequest(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return "[" + std::string(host) + "]";
    return std::string(host);
}

// Reads one reply header block byte by byte, so that nothing after its blank line is taken.
DWORD ReadHttpHeader(Channel& channel, std::string& header) {
    header.clear();
    char c = 0;
    // Stray blank lines count too: a proxy that sends nothing else must not keep this loop going.
    for (std::size_t taken = 0; taken < kMaxHttpReplyHeader; ++taken) {
        if (const DWORD error = channel.ReadExact({&c, 1}); error != kOk) return error;
        header.push_back(c);
        if (EndsWith(header, "\r\n\r\n") || EndsWith(header, "\n\n")) return kOk;
        if (header == "\r\n" || header == "\n") header.clear();  // stray blank line before a status line
    }
    return kErrCannotConnect;
}

// Status code of "HTTP/1.x NNN reason", or -1.
int HttpStatus(std::string_view header) {
    if (!StartsWithNoCase(header, "http/")) return -1;
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos || header.size() < space + 4) return -1;
    int status = 0;
    for (char c : header.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return -1;
        status = status * 10 + (c - '0');
    }
    if (header.size() > space + 4 && !IsBlank(header[space + 4])) return -1;
    return status;
}

// A proxy that states the name could not be looked up (Squid: "X-Squid-Error: ERR_DNS_FAIL").
bool SaysNameUnknown(std::string_view header) {
    return Lower(header).find("\nx-squid-error: err_dns_fail") != std::string::npos;
}

DWORD HttpConnect(Channel& channel, std::string_view host, uint16_t port) {
    const std::string authority = HostForRequest(host) + ":" + std::to_string(port);
    const std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    if (const DWORD error = channel.SendAll(request); error != kOk) return error;

    std::string header;
    // Interim replies precede the final one (RFC 9110, 15.2), a few of them, not a stream.
    for (int interim = 0; interim <= kMaxInterimReplies; ++interim) {
        if (const DWORD error = ReadHttpHeader(channel, header); error != kOk) return error;
        const int status = HttpStatus(header);
        if (status < 0) return kErrCannotConnect;
        if (status >= 100 && status < 200) continue;
        if (status >= 200 && status < 300) return kOk;
        return SaysNameUnknown(header) ? kErrNameNotResolved : kErrCannotConnect;
    }
    return kErrCannotConnect;
}

// ---------------------------------------------------------------------------
// SOCKS5 (RFC 1928), no authentication

constexpr char kSocksVersion = 5;
constexpr char kSocksNoAuth = 0;
constexpr char kSocksConnect = 1;
constexpr char kSocksIPv4 = 1;
constexpr char kSocksDomain = 3;
constexpr char kSocksIPv6 = 4;

std::string SocksAddress(std::string_view host) {
    const std::string text(host);
    std::string out;
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        out.push_back(kSocksIPv4);
        out.append(reinterpret_cast<const char*>(&v4), sizeof v4);
    } else if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        out.push_back(kSocksIPv6);
        out.append(reinterpret_cast<const char*>(&v6), sizeof v6);
    } else {
        out.push_back(kSocksDomain);
        out.push_back(static_cast<char>(text.size()));
        out.append(text);
    }
    return out;
}

DWORD SocksConnect(Channel& channel, std::string_view host, uint16_t port) {
    if (const DWORD error = channel.SendAll(std::string{kSocksVersion, 1, kSocksNoAuth}); error != kOk) return error;
    std::array<char, 2> method{};
    if (const DWORD error = channel.ReadExact(method); error != kOk) return error;
    if (method[0] != kSocksVersion || method[1] != kSocksNoAuth) return kErrCannotConnect;

    std::string request{kSocksVersion, kSocksConnect, 0};
    request += SocksAddress(host);
    request.push_back(static_cast<char>(port >> 8));
    request.push_back(static_cast<char>(port & 0xFF));
    if (const DWORD error = channel.SendAll(request); error != kOk) return error;

    // VER REP RSV ATYP, then the bound address and port, whose length ATYP tells.
    std::array<char, 4> head{};
    if (const DWORD error = channel.ReadExact(head); error != kOk) return error;
    if (head[0] != kSocksVersion || head[1] != 0) return kErrCannotConnect;
    std::size_t rest = 0;
    switch (head[3]) {
    case kSocksIPv4: rest = 4 + 2; break;
    case kSocksIPv6: rest = 16 + 2; break;
    case kSocksDomain: {
        char length = 0;
        if (const DWORD error = channel.ReadExact({&length, 1}); error != kOk) return error;
        rest = static_cast<unsigned char>(length) + 2u;
        break;
    }
    default: return kErrCannotConnect;
    }
    std::array<char, 257> bound{};
    return channel.ReadExact(std::span<char>(bound.data(), rest));
}

}  // namespace

std::optional<ProxyEntry> ProxyForFtp(std::string_view proxyList) {
    std::optional<ProxyEntry> ftp, socks, plain;
    for (std::string_view entry : Split(proxyList, " \t\r\n;")) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (!plain) plain = ParseProxyAddress(entry, ProxyEntry::Kind::Http);
            continue;
        }
        const std::string scheme = Lower(Trim(entry.substr(0, equals)));
        const std::string_view address = Trim(entry.substr(equals + 1));
        if (scheme == "ftp" && !ftp)
            ftp = ParseProxyAddress(address, ProxyEntry::Kind::Http);
        else if (scheme == "socks" && !socks)
            socks = ParseProxyAddress(address, ProxyEntry::Kind::Socks5);
    }
    if (ftp) return ftp;
    if (socks) return socks;
    return plain;
}

std::optional<ProxyEntry> ProxyFromEnvironment(std::string_view targetHost) {
    std::string_view value = EnvValue("ftp_proxy", "FTP_PROXY");
    if (value.empty()) value = EnvValue("all_proxy", "ALL_PROXY");
    if (value.empty()) return std::nullopt;
    if (BypassesProxy(EnvValue("no_proxy", "NO_PROXY"), targetHost)) return std::nullopt;
    return ParseProxyAddress(value, ProxyEntry::Kind::Http);
}

DWORD OpenProxyTunnel(int fd, int cancelFd, const ProxyEntry& proxy, const std::string& host, uint16_t port,
                      int timeoutMs) {
    const std::string_view target = StripBrackets(host);
    if (!IsUsableHostName(target)) return kErrInvalidParameter;
    Channel channel(fd, cancelFd, timeoutMs);
    if (channel.CancelRequested()) return kErrCancelled;
    return proxy.kind == ProxyEntry::Kind::Socks5 ? SocksConnect(channel, target, port)
                                                  : HttpConnect(channel, target, port);
}

}  // namespace tarvel::inet
