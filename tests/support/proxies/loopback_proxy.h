// A proxy server program run on 127.0.0.1 for the length of a test: a free
// port, a private directory for its configuration and log, and the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/proxies/child_process.h"
#include "tests/support/proxies/temp_dir.h"

namespace tarvel::testing {

class LoopbackProxy {
public:
    // Writes the configuration for `port` into `dir` and returns the command line.
    using Prepare = std::function<std::vector<std::string>(uint16_t port, const std::filesystem::path& dir)>;

    // Starts the proxy and waits until it accepts connections; retries on
    // another port if the chosen one was taken meanwhile.
    bool Start(const Prepare& prepare);
    void Stop() { process_.Stop(); }

    uint16_t port() const { return port_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // The proxy's own output, for failure messages.
    std::string Log() const;

private:
    TempDir dir_;
    ChildProcess process_;
    uint16_t port_ = 0;
};

}  // namespace tarvel::testing
