// Message maps: tables that bind window messages, private WM_APP+n messages,
// commands and control notifications to member handlers. A class declares
// its table with DECLARE_MESSAGE_MAP() and defines it between
// BEGIN_MESSAGE_MAP(Class, Base) and END_MESSAGE_MAP(); lookups walk the
// class's table, then its base class's.
//
// Handlers may be named as "&Class::OnSomething" or, as the original code
// does, by the bare member name "OnSomething" (the layer compiles users with
// GCC's -fms-extensions for that form).
#pragma once

#include "platform/kernel/win_types.h"
#include "platform/ui/win_messages.h"

class CCmdTarget;

namespace tarvel::ui {
using MessageThunk = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
}  // namespace tarvel::ui

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // window message; WM_COMMAND for commands and notifications
    UINT nCode;     // notification code (WM_COMMAND only; 0 for commands and BN_CLICKED)
    UINT nID;       // control or command id (WM_COMMAND only)
    UINT nLastID;
    tarvel::ui::MessageThunk pfn;  // nullptr ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // The entry for a window message (not WM_COMMAND), or nullptr.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message) const;
    // The entry for a command or notification `code` from control `id`, or nullptr.
    const AFX_MSGMAP_ENTRY* FindCommandEntry(UINT id, UINT code) const;
    // Runs the command handler for (id, code) if the map has one.
    BOOL OnCmdMsg(UINT id, UINT code);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

namespace tarvel::ui {
// Calls a handler of one of the shapes message maps accept.
template <class T, class C>
LRESULT InvokeHandler(T* self, void (C::*handler)(), WPARAM, LPARAM) {
    (self->*handler)();
    return 0;
}
template <class T, class C>
LRESULT InvokeHandler(T* self, LRESULT (C::*handler)(WPARAM, LPARAM), WPARAM w, LPARAM l) {
    return (self->*handler)(w, l);
}
template <class T, class C>
LRESULT InvokeHandler(T* self, BOOL (C::*handler)(), WPARAM, LPARAM) {
    return (self->*handler)();
}
template <class T, class C, class H>
LRESULT InvokeHandler(T* self, H* (C::*handler)(), WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>((self->*handler)());
}
}  // namespace tarvel::ui

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY tarvelMessageEntries[] = {
#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, nullptr }                                                                                  \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP tarvelMessageMap = {&TheBaseClass::GetThisMessageMap, &tarvelMessageEntries[0]}; \
    return &tarvelMessageMap;                                                                                \
    }

// A thunk that casts the target to the class of the map and runs `body`.
#define TARVEL_MESSAGE_THUNK(...)                                                                             \
    [](CCmdTarget* tarvelTarget, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam) -> LRESULT { \
        [[maybe_unused]] auto* self = static_cast<ThisClass*>(tarvelTarget);                                  \
        __VA_ARGS__                                                                                           \
    }

#define TARVEL_HANDLER_THUNK(handler) \
    TARVEL_MESSAGE_THUNK(return ::tarvel::ui::InvokeHandler(self, handler, wParam, lParam);)

#define ON_WM_PAINT()                                                       \
    { WM_PAINT, 0, 0, 0, TARVEL_MESSAGE_THUNK(self->OnPaint(); return 0;) } \
    ,
#define ON_WM_DESTROY()                                                         \
    { WM_DESTROY, 0, 0, 0, TARVEL_MESSAGE_THUNK(self->OnDestroy(); return 0;) } \
    ,
#define ON_WM_CLOSE()                                                       \
    { WM_CLOSE, 0, 0, 0, TARVEL_MESSAGE_THUNK(self->OnClose(); return 0;) } \
    ,
#define ON_WM_QUERYDRAGICON()                                                                                       \
    { WM_QUERYDRAGICON, 0, 0, 0, TARVEL_MESSAGE_THUNK(return reinterpret_cast<LRESULT>(self->OnQueryDragIcon());) } \
    ,
#define ON_MESSAGE(message, handler) {static_cast<UINT>(message), 0, 0, 0, TARVEL_HANDLER_THUNK(handler)},
#define ON_COMMAND(id, handler) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), TARVEL_HANDLER_THUNK(handler)},
#define ON_CONTROL(code, id, handler) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), TARVEL_HANDLER_THUNK(handler)},
#define ON_BN_CLICKED(id, handler) ON_CONTROL(BN_CLICKED, id, handler)
#define ON_CBN_SELCHANGE(id, handler) ON_CONTROL(CBN_SELCHANGE, id, handler)
