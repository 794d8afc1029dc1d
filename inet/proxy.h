// Proxies for the FTP client: choosing one from a proxy list or from the
// environment, and asking it for a tunnel to the FTP server.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "platform/kernel/win_types.h"
namespace tarvel::inet {
struct ProxyEntry {
    enum class Kind { Http, Socks5 };
    Kind kind;
    std::string host;
    uint16_t port;
};
// Parses a WinInet-style proxy list ("host:port", "ftp=host:port", "socks=host:port",
// entries separated by blanks or ';'; "http://" prefixes allowed) and picks the entry
// for FTP: an "ftp=" entry, else a "socks=" entry, else an entry without scheme.
// std::nullopt when the list names none usable.
std::optional<ProxyEntry> ProxyForFtp(std::string_view proxyList);
// The preconfigured proxy from the environment (ftp_proxy/FTP_PROXY, then all_proxy/ALL_PROXY;
// socks5:// or socks5h:// URLs give Socks5, http:// or bare host:port give Http),
// honouring no_proxy/NO_PROXY for `targetHost` (comma-separated hosts/domain suffixes, "*" = all).
// std::nullopt: connect directly.
std::optional<ProxyEntry> ProxyFromEnvironment(std::string_view targetHost);
// On `fd`, already connected to the proxy, asks it to open a tunnel to host:port
// (HTTP CONNECT or SOCKS5 no-auth CONNECT with the domain name, so the proxy resolves it;
// IPv4/IPv6 literals sent as addresses).
// Waits at most timeoutMs overall (INFINITE: no limit), as every socket call of this
// library; returns early with ERROR_INTERNET_OPERATION_CANCELLED (12017) when `cancelFd`
// becomes readable (-1: none).
// 0 on success, else an ERROR_INTERNET_* code:
// 12029 cannot connect (proxy refused, non-2xx CONNECT status, SOCKS failure replies),
// 12007 name not resolved (SOCKS reply 4 "host unreachable" stays 12029; use 12007 only where
// the proxy says the name is unknown), 12002 time-out, 12030 connection aborted (proxy closed),
// 12031 reset. Bounded reads: an HTTP proxy reply header over 16 KiB is an error.
// A host that cannot be put in a request (empty, CR, LF, NUL, blank, over 255 bytes)
// gives ERROR_INVALID_PARAMETER (87) and nothing is sent.
// Never reads past the end of the proxy's reply: the first tunnelled bytes stay in `fd`.
DWORD OpenProxyTunnel(int fd, int cancelFd, const ProxyEntry& proxy, const std::string& host, uint16_t port,
                      DWORD timeoutMs);
}  // namespace tarvel::inet
