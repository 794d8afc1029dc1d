// An Internet handle the worker opened, held where the user-interface thread
// can reach it too: whichever thread takes it out of the slot closes it, so
// it is closed exactly once, and Cancel can wake a call blocked on it.
#pragma once

#include <atomic>

#include "inet/inet.h"

namespace tarvel::transfer {

// Takes the handle out of `slot` and closes it: the close's result, TRUE
// when there was nothing left to close.
inline BOOL CloseHandleIn(std::atomic<HINTERNET>& slot) {
    HINTERNET handle = slot.exchange(nullptr);
    return handle == nullptr ? TRUE : InternetCloseHandle(handle);
}

// Closes what is left in the slot when the scope ends.
class ScopedHandleSlot {
public:
    explicit ScopedHandleSlot(std::atomic<HINTERNET>& slot) : m_slot(slot) {}
    ~ScopedHandleSlot() { CloseHandleIn(m_slot); }
    ScopedHandleSlot(const ScopedHandleSlot&) = delete;
    ScopedHandleSlot& operator=(const ScopedHandleSlot&) = delete;

private:
    std::atomic<HINTERNET>& m_slot;
};

// A handle of the worker's own that only the worker uses (a directory
// search): closed when the scope ends.
class ScopedHandle {
public:
    explicit ScopedHandle(HINTERNET handle) : m_handle(handle) {}
    ~ScopedHandle() {
        if (m_handle != nullptr) InternetCloseHandle(m_handle);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HINTERNET Get() const { return m_handle; }

private:
    HINTERNET m_handle;
};

}  // namespace tarvel::transfer
