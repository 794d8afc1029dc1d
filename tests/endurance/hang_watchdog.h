// Ends the process with the running transfer's description when one does
// not end within its bound, so that a hang names its case instead of being
// cut off silently by the test runner's time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarvel::test {

class HangWatchdog {
public:
    explicit HangWatchdog(std::chrono::seconds bound);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // From now on `what` must end within the bound.
    void Arm(std::string what);
    void Disarm();

private:
    void Watch();

    const std::chrono::seconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::string m_what;
    bool m_stop = false;
    std::thread m_thread;
};

// Arms a watchdog for one scope.
class ArmedWatch {
public:
    ArmedWatch(HangWatchdog& watchdog, std::string what) : m_watchdog(watchdog) { m_watchdog.Arm(std::move(what)); }
    ~ArmedWatch() { m_watchdog.Disarm(); }
    ArmedWatch(const ArmedWatch&) = delete;
    ArmedWatch& operator=(const ArmedWatch&) = delete;

private:
    HangWatchdog& m_watchdog;
};

}  // namespace tarvel::test
