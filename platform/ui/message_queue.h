// The message queue of a user-interface thread. Other threads hand messages
// to it: a sent message blocks its sender until the window's thread has
// handled it; a posted one is only queued. Both travel in one FIFO. The
// queue wakes its thread with a posted Qt event to a dispatcher object, which
// Qt delivers in every event loop, nested modal loops included; each wake-up
// serves one item, so a handler that opens a modal loop leaves the rest to
// that loop. The hand-off itself is a std::mutex and condition variable.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "platform/kernel/win_types.h"

class QObject;

namespace tarvel::ui {

class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
public:
    // The queue of the calling thread, made on first use.
    static std::shared_ptr<MessageQueue> ForCurrentThread();

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Runs `call` for window `target` on the queue's thread and returns its
    // result once it has run; 0 at once if the window is gone, and 0 when it
    // goes before the call has run.
    LRESULT Send(HWND target, std::function<LRESULT()> call);
    // Queues `call` for window `target`; FALSE if the window is gone.
    BOOL Post(HWND target, std::function<LRESULT()> call);
    // Removes the windows from the handle table and drops what is queued for
    // them (waiting senders get 0). On the queue's thread.
    void Retire(std::span<const HWND> windows);

    // Orders what posting threads did before their last post before what
    // follows (a lock round trip).
    void SynchroniseWithPosters();
    // Serves the oldest item (on the queue's thread).
    void ServeOne();
    // Refuses further items and releases every waiting sender with 0.
    void ShutDown();

private:
    struct Completion;
    struct Item {
        HWND target = nullptr;
        std::function<LRESULT()> call;
        Completion* completion = nullptr;  // nullptr for posted items
    };
    void EnqueueLocked(Item item);

    std::mutex m_mutex;
    std::condition_variable m_completed;
    std::deque<Item> m_items;
    bool m_wakePending = false;
    bool m_shutDown = false;
    std::unique_ptr<QObject> m_dispatcher;
};

}  // namespace tarvel::ui
