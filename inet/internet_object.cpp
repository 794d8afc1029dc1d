/*
 * Holds what every handle object shares: cancellation that spreads to live children, and callbacks
 * and time-outs that fall back to the nearest parent with a setting. Children are held weakly and
 * parents strongly, so a parent never keeps a closed child alive.
 */
#include "inet/internet_object.h"

#include <string>
#include <vector>

namespace tarvel::inet {

InternetObject::InternetObject(ObjectKind kind, std::shared_ptr<InternetObject> parent)
    : m_kind(kind), m_parent(std::move(parent)) {}

void InternetObject::Cancel() {
    // Signalled before the children are gathered, so AdoptChild's later check sees it; children
    // are cancelled after the lock is released, so no two child mutexes are held at once.
    m_cancel.Signal();
    std::vector<std::shared_ptr<InternetObject>> children;
    {
        std::lock_guard lock(m_childrenMutex);
        for (const auto& weak : m_children) {
            if (auto child = weak.lock()) children.push_back(std::move(child));
        }
    }
    for (const auto& child : children) child->Cancel();
}

void InternetObject::AdoptChild(const std::shared_ptr<InternetObject>& child) {
    {
        std::lock_guard lock(m_childrenMutex);
        // Pruning on each adoption keeps the list to live children rather than one entry per file
        // ever opened.
        std::erase_if(m_children, [](const std::weak_ptr<InternetObject>& weak) { return weak.expired(); });
        m_children.push_back(child);
    }
    // Checked after registering, so a Cancel racing with this call reaches the child either way.
    if (IsCancelled()) child->Cancel();
}

INTERNET_STATUS_CALLBACK InternetObject::SetCallback(INTERNET_STATUS_CALLBACK callback) {
    const INTERNET_STATUS_CALLBACK previous = m_callback.exchange(callback, std::memory_order_acq_rel);
    // Set even for a nullptr callback, so setting null on a child stops it inheriting its
    // parent's.
    m_hasCallback.store(true, std::memory_order_release);
    return previous;
}

INTERNET_STATUS_CALLBACK InternetObject::EffectiveCallback() const {
    if (m_hasCallback.load(std::memory_order_acquire)) return m_callback.load(std::memory_order_acquire);
    return m_parent ? m_parent->EffectiveCallback() : nullptr;
}

void InternetObject::SetTimeout(TimeoutKind kind, DWORD milliseconds) {
    // kUnset means no setting, so a requested 0xFFFFFFFE is stored as 0xFFFFFFFD and does not fall
    // back to the parent.
    m_timeouts[static_cast<int>(kind)].store(milliseconds == kUnset ? kUnset - 1 : milliseconds,
                                             std::memory_order_release);
}

DWORD InternetObject::Timeout(TimeoutKind kind) const {
    const DWORD own = m_timeouts[static_cast<int>(kind)].load(std::memory_order_acquire);
    if (own != kUnset) return own;
    return m_parent ? m_parent->Timeout(kind) : kDefaultTimeoutMs;
}

DWORD InternetObject::OnClose() {
    Cancel();
    return 0;
}

void NotifyStatus(const InternetObject& object, DWORD_PTR context, DWORD status, const std::string& text) {
    const INTERNET_STATUS_CALLBACK callback = object.EffectiveCallback();
    if (callback == nullptr || callback == INTERNET_INVALID_STATUS_CALLBACK) return;
    // The length handed over counts the NUL: "abc" goes out as 4 bytes.
    std::vector<char> information(text.begin(), text.end());
    information.push_back('\0');
    callback(object.Handle(), context, status, information.data(), static_cast<DWORD>(information.size()));
}

}  // namespace tarvel::inet
