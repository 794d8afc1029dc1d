// Scripts for the fake FTP peer: an ordinary server's replies to everything
// a transfer sends, with the test's own answer to the commands it names.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "tests/support/fake_ftp_peer.h"

namespace tarvel::test {

// Handles one command line; false ends the session.
using CommandHandler = std::function<bool(FakeFtpPeer::Session&, const std::string& line)>;

// Greets, logs in and answers commands until the client quits or a handler
// says stop. Passive modes (EPSV, PASV) open a data listener on loopback.
void ServeCommands(FakeFtpPeer::Session& session, std::map<std::string, CommandHandler> handlers);

}  // namespace tarvel::test
