// What every Internet handle stands for. Objects form a tree (session ->
// connection -> file or find); cancelling one wakes every call blocked on it
// or below it. Handles are ids in the handle table, and a call holds a
// shared_ptr for its whole length, so closing a handle never frees an object
// that another thread is still using.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "inet/cancel_event.h"
#include "inet/inet.h"

namespace tarvel::inet {

enum class ObjectKind { Session, Connection, File, Find };

enum class TimeoutKind { Connect, Send, Receive };

constexpr DWORD kDefaultTimeoutMs = 60000;

class InternetObject {
public:
    InternetObject(ObjectKind kind, std::shared_ptr<InternetObject> parent);
    virtual ~InternetObject() = default;
    InternetObject(const InternetObject&) = delete;
    InternetObject& operator=(const InternetObject&) = delete;

    ObjectKind Kind() const { return m_kind; }
    const std::shared_ptr<InternetObject>& Parent() const { return m_parent; }

    // Wakes every wait on this object and on its children, now and later.
    void Cancel();
    bool IsCancelled() const { return m_cancel.IsSignaled(); }
    int CancelFd() const { return m_cancel.Fd(); }
    // Registers a child; a child of an already cancelled object starts cancelled.
    void AdoptChild(const std::shared_ptr<InternetObject>& child);

    INTERNET_STATUS_CALLBACK SetCallback(INTERNET_STATUS_CALLBACK callback);
    // This object's callback, else the nearest parent's.
    INTERNET_STATUS_CALLBACK EffectiveCallback() const;

    void SetTimeout(TimeoutKind kind, DWORD milliseconds);
    // This object's setting, else the nearest parent's, else the default.
    DWORD Timeout(TimeoutKind kind) const;

    // The handle value the table gave this object (0 until it has one).
    void SetHandle(HINTERNET handle) { m_handle.store(handle, std::memory_order_release); }
    HINTERNET Handle() const { return m_handle.load(std::memory_order_acquire); }
    // Set once the handle has left the handle table (closed by the caller).
    void MarkRemoved() { m_removed.store(true, std::memory_order_release); }
    bool Removed() const { return m_removed.load(std::memory_order_acquire); }

    // Invoked by InternetCloseHandle once the handle has left the table.
    virtual DWORD OnClose();

private:
    static constexpr DWORD kUnset = 0xFFFFFFFEu;

    const ObjectKind m_kind;
    const std::shared_ptr<InternetObject> m_parent;
    CancelEvent m_cancel;
    std::mutex m_childrenMutex;
    std::vector<std::weak_ptr<InternetObject>> m_children;
    std::atomic<INTERNET_STATUS_CALLBACK> m_callback{nullptr};
    std::atomic<bool> m_hasCallback{false};
    std::atomic<DWORD> m_timeouts[3] = {kUnset, kUnset, kUnset};
    std::atomic<HINTERNET> m_handle{nullptr};
    std::atomic<bool> m_removed{false};
};

// Sends a status notice with NUL-terminated text through the object's callback.
void NotifyStatus(const InternetObject& object, DWORD_PTR context, DWORD status, const std::string& text);

}  // namespace tarvel::inet
