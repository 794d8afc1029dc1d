/*
 * A background thread, started in the constructor, waits on one condition variable under one
 * mutex. Arm stores the description and a deadline `m_bound` from now. Disarm clears the deadline.
 * The destructor sets the stop flag and joins the thread. If a deadline passes while still
 * unchanged, the thread prints the description to stderr and aborts the process.
 */
#include "tests/endurance/hang_watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace tarvel::test {

// m_thread is the last member declared, so every field Watch reads is initialised before the
// thread starts.
HangWatchdog::HangWatchdog(std::chrono::seconds bound) : m_bound(bound), m_thread([this] { Watch(); }) {}

HangWatchdog::~HangWatchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HangWatchdog::Arm(std::string what) {
    {
        std::lock_guard lock(m_mutex);
        m_what = std::move(what);
        m_deadline = std::chrono::steady_clock::now() + m_bound;
    }
    m_changed.notify_all();
}

void HangWatchdog::Disarm() {
    {
        std::lock_guard lock(m_mutex);
        m_deadline.reset();
    }
    m_changed.notify_all();
}

void HangWatchdog::Watch() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_deadline) {
            m_changed.wait(lock);
            continue;
        }
        const auto deadline = *m_deadline;
        // The deadline is compared again after the wait. A re-arm or disarm during the wait then
        // counts as a change, not as a hang.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && m_deadline == deadline) {
            std::fprintf(stderr, "HANG: %s did not end within %lld s\n", m_what.c_str(),
                         static_cast<long long>(m_bound.count()));
            std::fflush(stderr);
            std::abort();
        }
    }
}

}  // namespace tarvel::test
