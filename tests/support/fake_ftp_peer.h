// A scripted FTP peer on 127.0.0.1 for the misbehaviours no real server
// shows on demand. A thread accepts one control connection and runs the
// script on it; every wait inside is bounded (30 s) and ends at once when
// the peer is destroyed, so a failing test never hangs on it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvel::test {

class FakeFtpPeer {
public:
    // What a script does with the accepted control connection.
    class Session {
    public:
        // Sends exactly `text` (line ends are the script's business).
        bool Send(std::string_view text);
        // The next command line without its line end; nullopt at close, time-out or stop.
        std::optional<std::string> ReadLine();
        // Reads lines, answering each with `reply`, until one starting with `verb`
        // (upper case); that line is returned unanswered.
        std::optional<std::string> ReadUntil(std::string_view verb, std::string_view reply = "200 OK.\r\n");
        // "220" greeting, then USER -> 331, PASS -> 230.
        bool GreetAndLogin();

        // Passive data connection: listens on 127.0.0.1 and returns the port.
        std::uint16_t ListenForData();
        bool AcceptData();
        // Active mode: connects to the client's data port from `sourceIp`
        // (any 127.x.y.z stands for another host on loopback).
        bool ConnectData(const std::string& ip, std::uint16_t port, const std::string& sourceIp = "127.0.0.1");
        bool SendData(std::string_view bytes);
        std::string ReceiveDataUntilClose();
        // Receives exactly `count` bytes (fewer only at close, time-out or stop).
        std::string ReceiveData(std::size_t count);
        void CloseData();
        // Closes the data connection with a TCP reset instead of an orderly end.
        void ResetData();

        // Waits until the client closes the control connection (or the peer stops).
        void WaitForClientClose();

    private:
        friend class FakeFtpPeer;
        Session(FakeFtpPeer& peer, int control) : m_peer(peer), m_control(control) {}
        bool WaitReadable(int fd);

        FakeFtpPeer& m_peer;
        int m_control;
        std::string m_pending;
        int m_dataListener = -1;
        int m_data = -1;
    };

    using Script = std::function<void(Session&)>;

    // Runs `script` on each of up to `sessions` control connections, one
    // after another (a client that connects again after a failure).
    explicit FakeFtpPeer(Script script, int sessions = 1);
    ~FakeFtpPeer();
    FakeFtpPeer(const FakeFtpPeer&) = delete;
    FakeFtpPeer& operator=(const FakeFtpPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    // Every command line received so far, in order.
    std::vector<std::string> Received() const;
    // True once the script has run to its end (on the last session).
    bool ScriptFinished() const;
    // How many control connections have been accepted so far.
    int SessionsAccepted() const;

private:
    void Run();
    void Record(std::string line);

    Script m_script;
    int m_sessions = 1;
    int m_accepted = 0;
    int m_listener = -1;
    int m_stop = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received;
    bool m_finished = false;
    std::thread m_thread;
};

}  // namespace tarvel::test
