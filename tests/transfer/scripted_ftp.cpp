/*
 * Plays a scripted FTP server for transfer tests. ServeCommands greets the client, reads one
 * command line at a time and upper-cases its verb. A handler the test registered for that verb
 * answers first; any other verb gets DefaultReply's ordinary server answer. Handlers and defaults
 * return whether the session goes on, so either a failed send or QUIT ends the loop.
 */
#include "tests/transfer/scripted_ftp.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <thread>

namespace tarvel::test {
namespace {
// The text before the first space, or the whole line when there is none, upper-cased so that "retr
// x" matches a "RETR" handler.
std::string Verb(const std::string& line) {
    std::string verb = line.substr(0, line.find(' '));
    for (auto& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return verb;
}

// QUIT ends the session even when its reply sends; every other verb goes on only if the send
// succeeded.
bool DefaultReply(FakeFtpPeer::Session& session, const std::string& verb) {
    if (verb == "QUIT") {
        session.Send("221 Bye.\r\n");
        return false;
    }
    if (verb == "USER") return session.Send("331 Password required.\r\n");
    if (verb == "PASS") return session.Send("230 Logged in.\r\n");
    if (verb == "TYPE" || verb == "NOOP" || verb == "OPTS") return session.Send("200 OK.\r\n");
    if (verb == "REST") return session.Send("350 Restarting.\r\n");
    if (verb == "SYST") return session.Send("215 UNIX Type: L8\r\n");
    if (verb == "PWD") return session.Send("257 \"/\" is the current directory.\r\n");
    if (verb == "MLST" || verb == "SIZE") return session.Send("550 No such file.\r\n");
    if (verb == "EPSV") {
        const auto port = session.ListenForData();
        return session.Send("229 Entering extended passive mode (|||" + std::to_string(port) + "|).\r\n");
    }
    if (verb == "PASV") {
        const auto port = session.ListenForData();
        // PASV gives the port as two bytes: port 50001 is sent as 195,81, since 195 * 256 + 81 =
        // 50001.
        return session.Send("227 Entering passive mode (127,0,0,1," + std::to_string(port >> 8) + "," +
                            std::to_string(port & 0xFF) + ").\r\n");
    }
    if (verb == "ABOR") return session.Send("226 Aborted.\r\n");
    return session.Send("502 Command not implemented.\r\n");
}
}  // namespace

void ServeCommands(FakeFtpPeer::Session& session, std::map<std::string, CommandHandler> handlers,
                   std::string_view greeting) {
    if (!session.Send(greeting)) return;
    // Ends when ReadLine yields nothing, as when the client closes the connection.
    while (const auto line = session.ReadLine()) {
        const std::string verb = Verb(*line);
        const auto handler = handlers.find(verb);
        const bool goOn = handler != handlers.end() ? handler->second(session, *line) : DefaultReply(session, verb);
        if (!goOn) break;
    }
}

CommandHandler ReplyWith(std::string reply) {
    return [reply = std::move(reply)](FakeFtpPeer::Session& s, const std::string&) { return s.Send(reply); };
}

CommandHandler NoReply() {
    return [](FakeFtpPeer::Session&, const std::string&) { return true; };
}

CommandHandler SendFile(std::string content) {
    return [content = std::move(content)](FakeFtpPeer::Session& s, const std::string&) {
        s.Send("150 Opening data connection.\r\n");
        // The 150 reply goes out before the data connection is accepted; if accepting fails, the
        // session ends without a 226.
        if (!s.AcceptData()) return false;
        s.SendData(content);
        s.CloseData();
        return s.Send("226 Transfer complete.\r\n");
    };
}

CommandHandler Replies(std::vector<std::string> replies) {
    // The counter is shared, so copies of the handler advance one position together.
    auto next = std::make_shared<std::size_t>(0);
    return [replies = std::move(replies), next](FakeFtpPeer::Session& s, const std::string&) {
        // With two replies, the calls send the first, then the second, then the second again.
        const std::string& reply = replies[std::min(*next, replies.size() - 1)];
        ++*next;
        return s.Send(reply);
    };
}

std::vector<std::string> Verbs(const std::vector<std::string>& lines) {
    std::vector<std::string> verbs;
    for (const std::string& line : lines) {
        std::string verb = Verb(line);
        if (verb != "QUIT") verbs.push_back(std::move(verb));
    }
    return verbs;
}

bool WaitForScriptEnd(const FakeFtpPeer& peer) {
    // At most 3000 waits of 10 ms each, about 30 seconds.
    for (int i = 0; i < 3000 && !peer.ScriptFinished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return peer.ScriptFinished();
}

}  // namespace tarvel::test
