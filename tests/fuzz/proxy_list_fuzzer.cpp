// Proxy selection on arbitrary text: the input as a WinInet-style proxy list,
// and, cut at its first two line ends, as the ftp_proxy and no_proxy values
// of the environment and the host to reach. A proxy chosen is always one that
// can be asked for a tunnel: a usable host written in the text, a port not 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "inet/proxy.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using tarvel::inet::ProxyEntry;

void CheckEntry(const ProxyEntry& entry, std::string_view text) {
    FUZZ_CHECK(!entry.host.empty() && entry.host.size() <= 255);
    for (const char c : entry.host)
        FUZZ_CHECK(c != '\0' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/' && c != '@' && c != '[' &&
                   c != ']');
    FUZZ_CHECK(text.find(entry.host) != std::string_view::npos);
    FUZZ_CHECK(entry.port != 0);
    // SOCKS only where the text names it ("socks=", "socks5://", "socks5h://").
    if (entry.kind == ProxyEntry::Kind::Socks5) {
        std::string lower(text);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        FUZZ_CHECK(lower.find("socks") != std::string::npos);
    }
}

std::string_view TakeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// Sets an environment variable through putenv on a buffer kept here: setenv
// would keep a copy of every value ever set. The environment holds no NUL, so
// a value ends at its first one.
void SetEnv(std::string& buffer, std::string_view name, std::string_view value) {
    buffer.assign(name).append("=").append(value.substr(0, value.find('\0')));
    ::putenv(buffer.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<ProxyEntry> entry = tarvel::inet::ProxyForFtp(text)) CheckEntry(*entry, text);

    static std::string proxyVariable, noProxyVariable;
    for (const char* name : {"FTP_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"}) ::unsetenv(name);
    std::string_view rest = text;
    const std::string_view proxy = TakeLine(rest);
    SetEnv(proxyVariable, "ftp_proxy", proxy);
    SetEnv(noProxyVariable, "no_proxy", TakeLine(rest));
    if (const std::optional<ProxyEntry> entry = tarvel::inet::ProxyFromEnvironment(rest)) CheckEntry(*entry, proxy);
    // Every host is passed by.
    SetEnv(noProxyVariable, "no_proxy", "*");
    FUZZ_CHECK(!tarvel::inet::ProxyFromEnvironment(rest));
    return 0;
}
