/*
 * Keeps a per-thread stack of modal window handles and a counted disabled mark on owners. A pop
 * may come out of order, and it removes the innermost matching entry. Handles whose window record
 * is gone stay on the stack, but InnermostModalWindow skips them.
 */
#include "platform/ui/modal_stack.h"

#include <algorithm>
#include <vector>

#include "platform/ui/window_record.h"

namespace tarvel::ui {
namespace {
std::vector<HWND>& Stack() {
    thread_local std::vector<HWND> stack;
    return stack;
}
}  // namespace

void PushModalWindow(HWND hwnd) { Stack().push_back(hwnd); }

void PopModalWindow(HWND hwnd) {
    auto& stack = Stack();
    auto found = std::find(stack.rbegin(), stack.rend(), hwnd);
    if (found != stack.rend()) stack.erase(std::next(found).base());
}

HWND InnermostModalWindow() {
    auto& stack = Stack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (FindWindowRecord(*it)) return *it;
    }
    return nullptr;
}

OwnerDisabledScope::OwnerDisabledScope(HWND owner) : m_owner(owner) {
    if (auto record = FindWindowRecord(m_owner)) ++record->modalDisableCount;
}

OwnerDisabledScope::~OwnerDisabledScope() {
    if (auto record = FindWindowRecord(m_owner)) --record->modalDisableCount;
}
}  // namespace tarvel::ui
