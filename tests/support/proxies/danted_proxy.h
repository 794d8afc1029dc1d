// Dante's SOCKS5 server (danted) on 127.0.0.1, no authentication, CONNECT
// allowed from and to loopback.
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
