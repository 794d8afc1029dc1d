#include "tests/endurance/hostile_peer_scripts.h"

#include "tests/transfer/scripted_ftp.h"

namespace tarvel::test {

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

FakeFtpPeer::Script PeerResettingUpload() {
    return [](FakeFtpPeer::Session& session) {
        ServeCommands(session, {{"STOR", [](FakeFtpPeer::Session& s, const std::string&) {
                                     s.Send("150 Ok to send data.\r\n");
                                     if (!s.AcceptData()) return false;
                                     s.ResetData();
                                     return s.Send("426 Connection reset; transfer aborted.\r\n");
                                 }}});
    };
}

FakeFtpPeer::Script PeerRefusing(const std::string& verb, const std::string& reply) {
    return [verb, reply](FakeFtpPeer::Session& session) {
        ServeCommands(session,
                      {{verb, [reply](FakeFtpPeer::Session& s, const std::string&) { return s.Send(reply); }}});
    };
}

}  // namespace tarvel::test
