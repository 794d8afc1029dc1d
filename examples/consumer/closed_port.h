// A loopback port with nothing listening on it.
#pragma once

#include <cstdint>

namespace consumer {

// A port the system has just handed out for 127.0.0.1 and taken back, so
// that a connection to it is refused. 0 when no socket could be had.
std::uint16_t ClosedLoopbackPort();

}  // namespace consumer
