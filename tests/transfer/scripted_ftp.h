// Scripts for the fake FTP peer: an ordinary server's replies to everything
// a transfer sends, with the test's own answer to the commands it names.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_ftp_peer.h"

namespace tarvel::test {

// Handles one command line; false ends the session.
using CommandHandler = std::function<bool(FakeFtpPeer::Session&, const std::string& line)>;

// Greets, logs in and answers commands until the client quits or a handler
// says stop. Passive modes (EPSV, PASV) open a data listener on loopback.
void ServeCommands(FakeFtpPeer::Session& session, std::map<std::string, CommandHandler> handlers,
                   std::string_view greeting = "220 Scripted peer ready.\r\n");

// Handlers for the common answers: a fixed reply (and go on), no reply at
// all (and go on reading), and a download of `content` on the passive data
// connection ending with an ordinary 226.
CommandHandler ReplyWith(std::string reply);
CommandHandler NoReply();
CommandHandler SendFile(std::string content);
// Each call sends the next of `replies`; the last one repeats.
CommandHandler Replies(std::vector<std::string> replies);

// The upper-case verbs of the command lines received, without QUIT.
std::vector<std::string> Verbs(const std::vector<std::string>& lines);
// Waits (bounded) until the peer's script has ended; false past the bound.
bool WaitForScriptEnd(const FakeFtpPeer& peer);

}  // namespace tarvel::test
