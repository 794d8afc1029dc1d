// Small socket helpers for fixtures on 127.0.0.1.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarvel::testing {

// A TCP port on 127.0.0.1 that was free a moment ago.
uint16_t FreeLoopbackPort();
// A blocking socket connected to 127.0.0.1:port, or -1.
int ConnectLoopback(uint16_t port);
// A listening socket on 127.0.0.1 with an ephemeral port (written to `port`), or -1.
int ListenLoopback(uint16_t& port);
// True once something accepts connections on 127.0.0.1:port, false after `bound`
// or as soon as `stillStarting` says the server gave up.
template <class StillStarting>
bool WaitForListener(uint16_t port, std::chrono::milliseconds bound, StillStarting stillStarting);

bool ProbeListener(uint16_t port);

}  // namespace tarvel::testing

#include <thread>

template <class StillStarting>
bool tarvel::testing::WaitForListener(uint16_t port, std::chrono::milliseconds bound, StillStarting stillStarting) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        if (ProbeListener(port)) return true;
        if (!stillStarting()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
