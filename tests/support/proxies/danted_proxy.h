// Dante's SOCKS5 server (danted) on 127.0.0.1, no authentication, CONNECT
// allowed from and to 127.0.0.0/8 only (IPv4: it connects out from 127.0.0.1).
// Runs as root here with user.privileged root / user.unprivileged nobody.
#pragma once

#include "tests/support/proxies/loopback_proxy.h"

namespace tarvel::testing {

class DantedProxy : public LoopbackProxy {
public:
    // Path of the danted binary, empty when it is not installed.
    static std::string Binary();
    bool Start();
};

}  // namespace tarvel::testing
