// Name resolution that a cancel descriptor or a time-out can cut short.
// Literal addresses are taken as they are; names go to getaddrinfo on a
// helper thread that the caller stops waiting for when it must.
#pragma once

#include <string>
#include <vector>

#include "inet/socket_io.h"

namespace tarvel::inet {

// 0 with at least one address, else 12007 (not resolved), 12002 or 12017.
DWORD ResolveHost(const std::string& host, unsigned short port, int cancelFd, DWORD timeoutMs,
                  std::vector<SocketAddress>& addresses);

}  // namespace tarvel::inet
