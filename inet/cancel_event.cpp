#include "inet/cancel_event.h"

#include <sys/eventfd.h>

#include <cstdint>

namespace tarvel::inet {

CancelEvent::CancelEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CancelEvent::Signal() {
    if (m_signaled.exchange(true, std::memory_order_acq_rel)) return;
    const std::uint64_t one = 1;
    // The counter never gets read back, so it stays readable from now on.
    [[maybe_unused]] const ssize_t written = ::write(m_fd.Get(), &one, sizeof one);
}

}  // namespace tarvel::inet
