// Tinyproxy, an HTTP proxy, on 127.0.0.1 (clients from 127.0.0.1 only),
// allowing CONNECT to the given ports; with no ports given, to any port (what
// FTP data connections to passive ports need).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/proxies/loopback_proxy.h"

namespace tarvel::testing {

class TinyProxy : public LoopbackProxy {
public:
    // Path of the tinyproxy binary, empty when it is not installed.
    static std::string Binary();
    bool Start(const std::vector<uint16_t>& connectPorts);
};

}  // namespace tarvel::testing
