// Proxy selection (proxy lists, environment) and tunnel set-up through HTTP
// CONNECT and SOCKS5 proxies.
#include "inet/proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "inet/ascii.h"
#include "inet/inet.h"
#include "inet/socket_io.h"

namespace tarvel::inet {
namespace {

constexpr DWORD kOk = 0;

constexpr uint16_t kDefaultHttpProxyPort = 80;
constexpr uint16_t kDefaultSocksPort = 1080;
constexpr std::size_t kMaxHttpReplyHeader = 16 * 1024;
constexpr int kMaxInterimReplies = 16;
constexpr std::size_t kMaxSocksHostName = 255;
constexpr std::size_t kMaxPortDigits = 5;

// ---------------------------------------------------------------------------
// Text helpers

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = TrimBlanks(text.substr(start, end - start));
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
    const std::string scheme = LowercaseAscii(address.substr(0, sep));
    address.remove_prefix(sep + 3);
    if (scheme == "http") return ProxyEntry::Kind::Http;
    if (scheme == "socks5" || scheme == "socks5h" || scheme == "socks") return ProxyEntry::Kind::Socks5;
    return std::nullopt;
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
        // Five digits at most: "host:000021" is no port we take.
        if (portText.size() > kMaxPortDigits) return std::nullopt;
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
        if (value != nullptr && !TrimBlanks(value).empty()) return TrimBlanks(value);
    }
    return {};
}

bool BypassesProxy(std::string_view noProxy, std::string_view targetHost) {
    const std::string target = LowercaseAscii(StripBrackets(TrimBlanks(targetHost)));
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
        const std::string suffix = LowercaseAscii(name);
        if (target == suffix || target.ends_with("." + suffix)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The proxy connection

// The connection to the proxy, the caller's cancel descriptor and one deadline
// for the whole set-up.
struct ProxyLink {
    int fd;
    int cancelFd;
    Deadline deadline;

    DWORD Send(std::string_view bytes) const { return SendAll(fd, bytes, cancelFd, deadline); }
    // Exactly out.size() bytes, never more: the tunnel's first bytes stay in the socket.
    DWORD Read(std::span<char> out) const { return ReceiveExact(fd, out, cancelFd, deadline); }
};

// ---------------------------------------------------------------------------
// HTTP CONNECT

std::string HostForRequest(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return std::string("[").append(host).append("]");
    return std::string(host);
}

// Reads one reply header block byte by byte, so that nothing after its blank line is taken.
// RFC 9112, 2.1: the header ends at an empty line; 2.2: a bare LF may end a line.
DWORD ReadHttpHeader(const ProxyLink& link, std::string& header) {
    header.clear();
    char c = 0;
    // Stray blank lines count too: a proxy that sends nothing else must not keep this loop going.
    for (std::size_t taken = 0; taken < kMaxHttpReplyHeader; ++taken) {
        if (const DWORD error = link.Read({&c, 1}); error != kOk) return error;
        header.push_back(c);
        if (header.ends_with("\r\n\r\n") || header.ends_with("\n\n")) return kOk;
        if (header == "\r\n" || header == "\n") header.clear();  // stray blank line before a status line
    }
    return ERROR_INTERNET_CANNOT_CONNECT;
}

// Status code of "HTTP/1.x NNN reason", or -1. RFC 9112, 4: status-line =
// HTTP-version SP status-code SP [reason-phrase], the code three digits.
int HttpStatus(std::string_view header) {
    if (!StartsWithNoCase(header, "http/")) return -1;
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos || header.size() < space + 4) return -1;
    const std::optional<std::uint64_t> status = ParseDecimal(header.substr(space + 1, 3));
    if (!status) return -1;
    if (header.size() > space + 4 && !IsBlank(header[space + 4])) return -1;
    return static_cast<int>(*status);
}

// A proxy that states the name could not be looked up (Squid: "X-Squid-Error: ERR_DNS_FAIL").
bool SaysNameUnknown(std::string_view header) {
    return LowercaseAscii(header).find("\nx-squid-error: err_dns_fail") != std::string::npos;
}

DWORD HttpConnect(const ProxyLink& link, std::string_view host, uint16_t port) {
    const std::string authority = HostForRequest(host) + ":" + std::to_string(port);
    const std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    if (const DWORD error = link.Send(request); error != kOk) return error;

    std::string header;
    // RFC 9110, 9.3.6: any 2xx answer to CONNECT means the tunnel is open.
    // Interim replies precede the final one (RFC 9110, 15.2), a few of them, not a stream.
    for (int interim = 0; interim <= kMaxInterimReplies; ++interim) {
        if (const DWORD error = ReadHttpHeader(link, header); error != kOk) return error;
        const int status = HttpStatus(header);
        if (status < 0) return ERROR_INTERNET_CANNOT_CONNECT;
        if (status >= 100 && status < 200) continue;
        if (status >= 200 && status < 300) return kOk;
        return SaysNameUnknown(header) ? ERROR_INTERNET_NAME_NOT_RESOLVED : ERROR_INTERNET_CANNOT_CONNECT;
    }
    return ERROR_INTERNET_CANNOT_CONNECT;
}

// ---------------------------------------------------------------------------
// SOCKS5 (RFC 1928), no authentication

constexpr char kSocksVersion = 5;
constexpr char kSocksNoAuth = 0;
constexpr char kSocksConnect = 1;
constexpr char kSocksIPv4 = 1;
constexpr char kSocksDomain = 3;
constexpr char kSocksIPv6 = 4;

// RFC 1928, 5: ATYP 1 four bytes, 4 sixteen bytes, 3 a length byte and the name.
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

DWORD SocksConnect(const ProxyLink& link, std::string_view host, uint16_t port) {
    // RFC 1928, 3: VER NMETHODS METHODS offered; the proxy answers VER METHOD.
    if (const DWORD error = link.Send(std::string{kSocksVersion, 1, kSocksNoAuth}); error != kOk) return error;
    std::array<char, 2> method{};
    if (const DWORD error = link.Read(method); error != kOk) return error;
    if (method[0] != kSocksVersion || method[1] != kSocksNoAuth) return ERROR_INTERNET_CANNOT_CONNECT;

    // RFC 1928, 4: VER CMD RSV, then the destination as section 5 writes it, then the port.
    std::string request{kSocksVersion, kSocksConnect, 0};
    request += SocksAddress(host);
    request.push_back(static_cast<char>(port >> 8));
    request.push_back(static_cast<char>(port & 0xFF));
    if (const DWORD error = link.Send(request); error != kOk) return error;

    // RFC 1928, 6: VER REP RSV ATYP (REP 0: succeeded), then the bound address and
    // port, whose length ATYP tells.
    std::array<char, 4> head{};
    if (const DWORD error = link.Read(head); error != kOk) return error;
    if (head[0] != kSocksVersion || head[1] != 0) return ERROR_INTERNET_CANNOT_CONNECT;
    std::size_t rest = 0;
    switch (head[3]) {
    case kSocksIPv4: rest = 4 + 2; break;
    case kSocksIPv6: rest = 16 + 2; break;
    case kSocksDomain: {
        char length = 0;
        if (const DWORD error = link.Read({&length, 1}); error != kOk) return error;
        rest = static_cast<unsigned char>(length) + 2u;
        break;
    }
    default: return ERROR_INTERNET_CANNOT_CONNECT;
    }
    std::array<char, 257> bound{};
    return link.Read(std::span<char>(bound.data(), rest));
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
        const std::string scheme = LowercaseAscii(TrimBlanks(entry.substr(0, equals)));
        const std::string_view address = TrimBlanks(entry.substr(equals + 1));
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
                      DWORD timeoutMs) {
    const std::string_view target = StripBrackets(host);
    if (!IsUsableHostName(target)) return ERROR_INVALID_PARAMETER;
    if (CancelSignalled(cancelFd)) return ERROR_INTERNET_OPERATION_CANCELLED;
    const ProxyLink link{fd, cancelFd, Deadline(timeoutMs)};
    return proxy.kind == ProxyEntry::Kind::Socks5 ? SocksConnect(link, target, port) : HttpConnect(link, target, port);
}

}  // namespace tarvel::inet
