/*
 * Runs a proxy program for the length of a test on a fresh loopback port. The caller's Prepare
 * callback writes the configuration into the private directory and returns the command line, and
 * Start launches it with its output sent to output.log. Start then waits until the port accepts
 * connections.
 */
#include "tests/support/proxies/loopback_proxy.h"

#include <fstream>
#include <sstream>

#include "tests/support/proxies/loopback.h"

namespace tarvel::testing {
namespace {

constexpr int kPortAttempts = 5;
constexpr std::chrono::seconds kStartBound{30};

}  // namespace

bool LoopbackProxy::Start(const Prepare& prepare) {
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        port_ = FreeLoopbackPort();
        if (port_ == 0) return false;
        const std::vector<std::string> command = prepare(port_, dir_.path());
        if (!process_.Start(command, (dir_.path() / "output.log").string())) return false;
        // A listener that never appears, or a process that exits, is taken as a lost race for the
        // port: the process is stopped and a new port is tried, up to five times.
        if (WaitForListener(port_, kStartBound, [this] { return process_.Running(); })) return true;
        process_.Stop();
    }
    return false;
}

std::string LoopbackProxy::Log() const {
    std::ostringstream text;
    for (const char* name : {"output.log", "proxy.log"}) {
        std::ifstream file(dir_.path() / name);
        if (file) text << "--- " << name << "\n" << file.rdbuf() << "\n";
    }
    return text.str();
}

}  // namespace tarvel::testing
