/*
 * Implements the cross-thread queue. Send and Post append items under m_mutex and post a Qt wake
 * event to the dispatcher when none is pending. On each event the dispatcher calls ServeOne, which
 * runs one item outside the lock and re-posts if more remain. A sender waits on m_completed until
 * its stack-held Completion is marked done by ServeOne, Retire or ShutDown.
 */
#include "platform/ui/message_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>

#include "platform/ui/window_record.h"

namespace tarvel::ui {
namespace {
// A namespace-scope event type marks wake-ups, and every other event goes on to QObject.
const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class Dispatcher : public QObject {
public:
    explicit Dispatcher(MessageQueue& queue) : m_queue(queue) {}

    bool event(QEvent* event) override {
        // The event object was made by the posting thread under the queue's
        // lock; taking that lock first makes the hand-off visible to
        // ThreadSanitizer, which cannot see Qt's own.
        m_queue.SynchroniseWithPosters();
        if (event->type() != kServeEvent) return QObject::event(event);
        m_queue.ServeOne();
        return true;
    }

private:
    MessageQueue& m_queue;
};
}  // namespace

struct MessageQueue::Completion {
    bool done = false;
    LRESULT result = 0;
};

std::shared_ptr<MessageQueue> MessageQueue::ForCurrentThread() {
    // Each thread gets its own queue on its first call, and later calls on that thread return the
    // same one.
    thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    return queue;
}

MessageQueue::MessageQueue() : m_dispatcher(std::make_unique<Dispatcher>(*this)) {}

MessageQueue::~MessageQueue() { ShutDown(); }

void MessageQueue::EnqueueLocked(Item item) {
    m_items.push_back(std::move(item));
    // m_wakePending keeps at most one wake event outstanding however many items are queued, and
    // ServeOne clears it once the queue drains.
    if (!m_wakePending) {
        m_wakePending = true;
        QCoreApplication::postEvent(m_dispatcher.get(), new QEvent(kServeEvent));
    }
}

LRESULT MessageQueue::Send(HWND target, std::function<LRESULT()> call) {
    // The completion lives on the sender's stack, and the sender stays blocked until it is marked
    // done, so the item's pointer to it stays valid while the queue holds the item.
    Completion completion;
    std::unique_lock lock(m_mutex);
    // Checked under the queue's lock: Retire cannot slip in between.
    if (m_shutDown || !FindWindowRecord(target)) return 0;
    EnqueueLocked(Item{target, std::move(call), &completion});
    m_completed.wait(lock, [&] { return completion.done; });
    return completion.result;
}

BOOL MessageQueue::Post(HWND target, std::function<LRESULT()> call) {
    std::lock_guard lock(m_mutex);
    if (m_shutDown || !FindWindowRecord(target)) return FALSE;
    EnqueueLocked(Item{target, std::move(call), nullptr});
    return TRUE;
}

void MessageQueue::Retire(std::span<const HWND> windows) {
    std::deque<Item> dropped;
    {
        std::lock_guard lock(m_mutex);
        // Unregistering under the queue's lock means a later Send or Post finds no record and
        // refuses the window.
        for (HWND window : windows) UnregisterWindow(window);
        auto retired = [&](const Item& item) {
            return std::find(windows.begin(), windows.end(), item.target) != windows.end();
        };
        std::deque<Item> kept;
        for (Item& item : m_items) {
            if (!retired(item)) {
                kept.push_back(std::move(item));
                continue;
            }
            // Senders waiting on a retired window are released with result 0.
            if (item.completion != nullptr) item.completion->done = true;  // result stays 0
            dropped.push_back(std::move(item));
        }
        m_items.swap(kept);
        m_completed.notify_all();
    }
    // The dropped calls are destroyed outside the lock.
}

// The critical section is empty: taking the lock after a poster released it orders that poster's
// writes before whatever the caller does next.
void MessageQueue::SynchroniseWithPosters() { std::lock_guard lock(m_mutex); }

void MessageQueue::ServeOne() {
    Item item;
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty()) {
            m_wakePending = false;
            return;
        }
        item = std::move(m_items.front());
        m_items.pop_front();
        // Wake again for the rest before running the item: its handler may
        // open a modal loop, which must go on serving.
        if (m_items.empty()) {
            m_wakePending = false;
        } else {
            QCoreApplication::postEvent(m_dispatcher.get(), new QEvent(kServeEvent));
        }
    }
    // An item with an empty call still completes, with result 0.
    const LRESULT result = item.call ? item.call() : 0;
    if (item.completion != nullptr) {
        // done and result are written under the lock that the sender's wait predicate reads them
        // with.
        std::lock_guard lock(m_mutex);
        item.completion->result = result;
        item.completion->done = true;
        m_completed.notify_all();
    }
}

void MessageQueue::ShutDown() {
    std::deque<Item> abandoned;
    {
        std::lock_guard lock(m_mutex);
        // A second ShutDown, such as the destructor's after an explicit call, returns at once.
        if (m_shutDown) return;
        m_shutDown = true;
        abandoned.swap(m_items);
        for (Item& item : abandoned) {
            if (item.completion != nullptr) item.completion->done = true;
        }
        m_completed.notify_all();
    }
    // The dispatcher is dropped only after m_shutDown is set, so no later Send or Post can post a
    // wake event to it.
    std::lock_guard lock(m_mutex);
    m_dispatcher.reset();
}
}  // namespace tarvel::ui
