/*
 * Starts tinyproxy through LoopbackProxy. Each port attempt writes a configuration for that port
 * into the private directory, with its log pointed at proxy.log so that Log can include it, and
 * runs the binary in the foreground so the child process stays the proxy.
 */
#include "tests/support/proxies/tinyproxy_proxy.h"

#include <unistd.h>

#include <fstream>

namespace tarvel::testing {
namespace {

std::string Configuration(uint16_t port, const std::filesystem::path& log, const std::vector<uint16_t>& connectPorts) {
    std::string text = "Port " + std::to_string(port) + "\n" +
                       "Listen 127.0.0.1\n"
                       "Timeout 600\n"
                       "MaxClients 32\n"
                       "Allow 127.0.0.1\n"
                       "LogLevel Info\n"
                       "LogFile \"" +
                       log.string() + "\"\n";
    // One ConnectPort line for each allowed port; an empty list writes no such line.
    for (uint16_t allowed : connectPorts) text += "ConnectPort " + std::to_string(allowed) + "\n";
    return text;
}

}  // namespace

std::string TinyProxy::Binary() {
    const std::string path = TARVEL_TINYPROXY_BINARY;
    // The path is fixed at build time; an empty or non-executable path reports the binary as
    // missing, and Start then returns false without trying any port.
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

bool TinyProxy::Start(const std::vector<uint16_t>& connectPorts) {
    const std::string binary = Binary();
    if (binary.empty()) return false;
    return LoopbackProxy::Start([&](uint16_t port, const std::filesystem::path& dir) {
        const std::filesystem::path conf = dir / "tinyproxy.conf";
        std::ofstream(conf) << Configuration(port, dir / "proxy.log", connectPorts);
        // -d: stay in the foreground, -c: configuration.
        return std::vector<std::string>{binary, "-d", "-c", conf.string()};
    });
}

}  // namespace tarvel::testing
