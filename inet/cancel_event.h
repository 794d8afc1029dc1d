// A one-way "stop waiting" signal that poll() can watch: an eventfd that
// becomes readable for good once Signal() has been called.
#pragma once

#include <atomic>

#include "inet/unique_fd.h"

namespace tarvel::inet {

class CancelEvent {
public:
    CancelEvent();
    void Signal();
    bool IsSignaled() const { return m_signaled.load(std::memory_order_acquire); }
    int Fd() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
    std::atomic<bool> m_signaled{false};
};

}  // namespace tarvel::inet
