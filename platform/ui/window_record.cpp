/*
 * Keeps the process-wide table from handle value to window record, guarded by one mutex. New
 * handle values are issued from a counter that only grows, so a value is not reused while the
 * counter lasts. Records are shared pointers, so taking one out of the table leaves it alive for
 * callers still holding it. A widget registered here carries its handle in a property, which maps
 * the widget back to its window.
 */
#include "platform/ui/window_record.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/ui/animation_control.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/wnd.h"

namespace tarvel::ui {
namespace {
const char* const kHandleProperty = "tarvel_hwnd";

struct WindowTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<WindowRecord>> windows;
    // Handles count up from this value in steps of four.
    std::uintptr_t nextId = 0x10010;
};

WindowTable& Table() {
    static WindowTable table;
    return table;
}
}  // namespace

WindowRecord::WindowRecord() = default;
WindowRecord::~WindowRecord() = default;

HWND RegisterWindow(const std::shared_ptr<WindowRecord>& record) {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t id = table.nextId;
    // Example: the first three windows get 0x10010, 0x10014 and 0x10018.
    table.nextId += 4;
    record->hwnd = reinterpret_cast<HWND>(id);
    // The registering thread becomes the window's thread, and its queue carries the calls made
    // from other threads.
    record->thread = std::this_thread::get_id();
    record->queue = MessageQueue::ForCurrentThread();
    if (record->widget) record->widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(id));
    table.windows.emplace(id, record);
    return record->hwnd;
}

void UnregisterWindow(HWND hwnd) {
    std::shared_ptr<WindowRecord> record;
    {
        WindowTable& table = Table();
        std::lock_guard lock(table.mutex);
        auto found = table.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
        if (found == table.windows.end()) return;
        // The record is moved out under the lock, so its destructor, if this held the last
        // reference, runs only after the lock is released. A destructor it sets off may take the
        // lock again.
        record = std::move(found->second);
        table.windows.erase(found);
    }
    // The record (and its permanent wrapper) goes when the last user lets go.
}

std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd) {
    // A null handle never matches, so the lock is not taken.
    if (hwnd == nullptr) return nullptr;
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto found = table.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return found == table.windows.end() ? nullptr : found->second;
}

CWnd* HandlerOf(WindowRecord& record) {
    if (record.attached != nullptr) return record.attached;
    // The wrapper is made on first use and owned by the record, so later calls return the same
    // object for the same window.
    if (!record.permanent) {
        record.permanent = std::make_unique<CWnd>();
        record.permanent->m_hWnd = record.hwnd;
    }
    return record.permanent.get();
}

HWND HandleOfWidget(const QWidget* widget) {
    if (widget == nullptr) return nullptr;
    const QVariant id = widget->property(kHandleProperty);
    // A widget without the property gives nullptr; only RegisterWindow sets that property.
    return id.isValid() ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id.toULongLong())) : nullptr;
}
}  // namespace tarvel::ui
