#include "tests/support/proxies/danted_proxy.h"

#include <unistd.h>

#include <fstream>

namespace tarvel::testing {
namespace {

std::string Configuration(uint16_t port, const std::filesystem::path& log) {
    std::string text = "logoutput: " + log.string() + "\n" + "internal: 127.0.0.1 port = " + std::to_string(port) +
                       "\n" +
                       "external: 127.0.0.1\n"
                       "socksmethod: none\n"
                       "clientmethod: none\n";
    // As root, danted insists on users to switch to.
    if (::geteuid() == 0) text += "user.privileged: root\nuser.unprivileged: nobody\n";
    text +=
        "client pass {\n"
        "  from: 127.0.0.0/8 to: 0.0.0.0/0\n"
        "}\n"
        "socks pass {\n"
        "  from: 127.0.0.0/8 to: 127.0.0.0/8\n"
        "  command: connect\n"
        "}\n";
    return text;
}

}  // namespace

std::string DantedProxy::Binary() {
    const std::string path = TARVEL_DANTED_BINARY;
    // An empty build setting, or a file that is not executable, both count as unavailable.
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

bool DantedProxy::Start() {
    const std::string binary = Binary();
    if (binary.empty()) return false;
    // The lambda captures `binary` by reference, so it must be called while this Start call is
    // running.
    return LoopbackProxy::Start([&binary](uint16_t port, const std::filesystem::path& dir) {
        const std::filesystem::path conf = dir / "danted.conf";
        std::ofstream(conf) << Configuration(port, dir / "proxy.log");
        // -f: configuration, -N 1: a single server process, -p: its pid file; it stays in the foreground.
        return std::vector<std::string>{binary, "-f", conf.string(), "-N", "1", "-p", (dir / "danted.pid").string()};
    });
}

}  // namespace tarvel::testing
