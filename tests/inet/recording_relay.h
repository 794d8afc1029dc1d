// A TCP forwarder on 127.0.0.1 that records what crosses it: one client
// connection is passed on to a port on 127.0.0.1, both ways, and every byte
// the client sent is kept for the test to look at. Every wait is bounded
// (30 s) and ends when the relay is destroyed.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tarvel::inet::testing {

class RecordingRelay {
public:
    explicit RecordingRelay(std::uint16_t targetPort);
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    std::uint16_t port() const { return m_port; }
    // Everything the client has sent so far.
    std::string ClientBytes() const;

private:
    void Run();
    void Pump(int client, int server);

    const std::uint16_t m_targetPort;
    int m_listener = -1;
    int m_stop = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::string m_clientBytes;
    std::thread m_thread;
};

}  // namespace tarvel::inet::testing
