/*
 * Each function returns a script the fake peer runs once per session. ServeCommands answers the
 * session's commands, and the handlers given here take over the named verbs. A handler returns
 * false at once when AcceptData fails; otherwise it returns the result of sending its final reply.
 */
#include "tests/endurance/hostile_peer_scripts.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "tests/transfer/scripted_ftp.h"

namespace tarvel::test {

// With bytes = 1000 the client gets 1000 'r' bytes and then an abrupt reset before the 426.
FakeFtpPeer::Script PeerResettingDownload(std::size_t bytes) {
    return [bytes](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"RETR", [bytes](FakeFtpPeer::Session& s, const std::string&) {
                                     s.Send("150 Opening data connection.\r\n");
                                     if (!s.AcceptData()) return false;
                                     s.SendData(std::string(bytes, 'r'));
                                     s.ResetData();
                                     return s.Send("426 Connection reset; transfer aborted.\r\n");
                                 }}});
    };
}

// Unlike PeerResettingDownload, the data connection is closed in order, so only the 426 tells the
// client the file was cut short.
FakeFtpPeer::Script PeerCuttingDownloadShort(std::size_t bytes) {
    return [bytes](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"RETR", [bytes](FakeFtpPeer::Session& s, const std::string&) {
                                     s.Send("150 Opening data connection.\r\n");
                                     if (!s.AcceptData()) return false;
                                     s.SendData(std::string(bytes, 'c'));
                                     s.CloseData();
                                     return s.Send("426 Connection closed; transfer aborted.\r\n");
                                 }}});
    };
}

FakeFtpPeer::Script PeerDroppingDownloadOnce(std::string content, std::size_t bytes) {
    // The counter is shared by every copy of the script. It counts sessions across calls, so only
    // the first session sees first == true.
    auto sessions = std::make_shared<int>(0);
    return [content = std::move(content), bytes, sessions](FakeFtpPeer::Session& session) {
        const bool first = (*sessions)++ == 0;
        // Each session gets its own offset, shared by its REST and RETR handlers; it stays 0 when
        // no REST comes.
        auto rest = std::make_shared<std::size_t>(0);
        const std::string size = std::to_string(content.size());
        ServeCommands(session, {{"MLST", ReplyWith("250-Listing\r\n type=file;size=" + size +
                                                   ";modify=20261201120000; f\r\n250 End.\r\n")},
                                {"REST",
                                 [rest](FakeFtpPeer::Session& s, const std::string& line) {
                                     *rest = std::strtoull(line.c_str() + 5, nullptr, 10);
                                     return s.Send("350 Restarting.\r\n");
                                 }},
                                {"RETR", [&content, bytes, first, rest](FakeFtpPeer::Session& s, const std::string&) {
                                     s.Send("150 Opening data connection.\r\n");
                                     if (!s.AcceptData()) return false;
                                     // The min keeps an offset past the end from throwing; substr
                                     // at size() gives an empty string. For content of 10000 bytes
                                     // and REST 4000, rested holds the last 6000 bytes.
                                     const std::string rested = content.substr(std::min(*rest, content.size()));
                                     if (first) {
                                         // If `bytes` exceeds what is left, substr sends all of
                                         // it.
                                         s.SendData(rested.substr(0, bytes));
                                         s.ResetData();
                                         return s.Send("426 Connection reset; transfer aborted.\r\n");
                                     }
                                     s.SendData(rested);
                                     s.CloseData();
                                     return s.Send("226 Transfer complete.\r\n");
                                 }}});
    };
}

FakeFtpPeer::Script PeerResettingUpload() {
    return [](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"STOR", [](FakeFtpPeer::Session& s, const std::string&) {
                                     s.Send("150 Ok to send data.\r\n");
                                     if (!s.AcceptData()) return false;
                                     // The reset comes right after the accept, before any uploaded
                                     // data is read.
                                     s.ResetData();
                                     return s.Send("426 Connection reset; transfer aborted.\r\n");
                                 }}});
    };
}

FakeFtpPeer::Script PeerRefusing(const std::string& verb, const std::string& reply) {
    return [verb, reply](FakeFtpPeer::Session& session) {
        // The reply is sent as given, and no data connection is opened.
        ServeCommands(session,
                      {{verb, [reply](FakeFtpPeer::Session& s, const std::string&) { return s.Send(reply); }}});
    };
}

}  // namespace tarvel::test
