// Peers on 127.0.0.1 for the proxy tests: the server a tunnel leads to, and a
// scripted stand-in for a proxy that misbehaves.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::testing {

// Greets every connection with `greeting` at once, then echoes what it gets.
// One connection at a time.
class GreetingEchoServer {
public:
    explicit GreetingEchoServer(std::string greeting);
    GreetingEchoServer(const GreetingEchoServer&) = delete;
    GreetingEchoServer& operator=(const GreetingEchoServer&) = delete;
    ~GreetingEchoServer();

    uint16_t port() const { return port_; }

private:
    void Serve();
    void Echo(int connection);

    std::string greeting_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Accepts one connection and plays a script: per step, reads a request (a
// fixed number of bytes, or up to a blank line when the count is 0) and writes
// the reply; then ends as told.
class ScriptedPeer {
public:
    struct Step {
        std::size_t readBytes;  // 0: an HTTP header, up to "\r\n\r\n"
        std::string reply;
    };
    enum class End { Close, Reset, Hold };

    ScriptedPeer(std::vector<Step> script, End end);
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    ~ScriptedPeer();

    uint16_t port() const { return port_; }
    // Ends the script (releases a held connection) and returns all bytes the peer read.
    std::string Finish();

private:
    void Play();
    bool ReadRequest(int connection, const Step& step);

    std::vector<Step> script_;
    End end_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::string received_;  // written by the peer thread, read after join
    std::thread thread_;
};

// Reads until `count` bytes or a line end arrived, with a generous time-out; what arrived.
std::string ReadSome(int fd, std::size_t count);
bool WriteAll(int fd, const std::string& bytes);

}  // namespace tarvel::testing
