// The data-connection arguments of the FTP dialogue: the port a server
// names in its 227 (PASV) or 229 (EPSV) reply, and the PORT/EPRT arguments
// the client sends. The host part of a 227 reply is deliberately dropped:
// data connections always go to the control connection's peer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inet/socket_io.h"

namespace tarvel::inet {

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)." -> p1*256+p2. The six
// numbers may stand with or without parentheses; each must be 0..255.
std::optional<unsigned short> ParsePasvPort(std::string_view replyText);

// "229 Entering Extended Passive Mode (|||port|)" -> port; the delimiter is
// whatever character follows the opening parenthesis.
std::optional<unsigned short> ParseEpsvPort(std::string_view replyText);

// "h1,h2,h3,h4,p1,p2" for PORT (IPv4 only).
std::string FormatPortArgument(const SocketAddress& address);
// "|1|127.0.0.1|port|" or "|2|::1|port|" for EPRT.
std::string FormatEprtArgument(const SocketAddress& address);

}  // namespace tarvel::inet
