// Module lookup over the platform's own libraries. A library registers itself
// under a module name (e.g. "WININET.DLL") with the operations it exports;
// GetModuleHandleA and GetProcAddress find them like the system loader would.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>

#include "win_types.h"

// Case-insensitive; a name without extension means ".DLL"; nullptr: the
// program itself. nullptr with ERROR_MOD_NOT_FOUND (126) for an unknown name.
HMODULE GetModuleHandleA(LPCSTR moduleName);
// nullptr with ERROR_PROC_NOT_FOUND (127) when the module lacks the export.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

namespace tarvel {
struct ModuleExport {
    const char* name;
    FARPROC address;
};

// Registers (or, for a name already present, replaces) a module and returns
// its handle. Registration objects run before ordinary static objects
// (see TARVEL_EARLY_INIT), so that start-up lookups find them.
HMODULE RegisterModule(const char* moduleName, std::span<const ModuleExport> exports);
void UnregisterModule(const char* moduleName);

// Registers a module when constructed. The export list is evaluated as part of
// this object's construction, so with TARVEL_EARLY_INIT the whole module is in
// place before ordinary static objects run (a separate namespace-scope table of
// ExportAddress values would be filled only later, with the ordinary objects):
//   const tarvel::ModuleRegistration kWininet TARVEL_EARLY_INIT("WININET.DLL", {
//       {"InternetOpenA", tarvel::ExportAddress(&InternetOpenA)}, ...});
class ModuleRegistration {
public:
    ModuleRegistration(const char* moduleName, std::initializer_list<ModuleExport> exports)
        : m_handle(RegisterModule(moduleName, std::span<const ModuleExport>(exports.begin(), exports.size()))) {}
    HMODULE handle() const { return m_handle; }

private:
    HMODULE m_handle;
};

// Replaces a module's exports for the life of the object and restores them
// afterwards. Tests use it to present a library without some export.
class ScopedModuleOverride {
public:
    ScopedModuleOverride(const char* moduleName, std::span<const ModuleExport> exports);
    ~ScopedModuleOverride();
    ScopedModuleOverride(const ScopedModuleOverride&) = delete;
    ScopedModuleOverride& operator=(const ScopedModuleOverride&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

// Hides a module for the life of the object (GetModuleHandleA finds nothing)
// and restores it afterwards.
class ScopedModuleRemoval {
public:
    explicit ScopedModuleRemoval(const char* moduleName);
    ~ScopedModuleRemoval();
    ScopedModuleRemoval(const ScopedModuleRemoval&) = delete;
    ScopedModuleRemoval& operator=(const ScopedModuleRemoval&) = delete;

private:
    ScopedModuleOverride m_override;
};

template <typename F>
FARPROC ExportAddress(F* function) {
    // Through a generic function pointer, as -Wcast-function-type asks for an explicit conversion.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}
}  // namespace tarvel

// Places a namespace-scope object's construction before the default-priority
// static objects of the program (GCC/Clang init_priority).
#define TARVEL_EARLY_INIT __attribute__((init_priority(200)))
// Places a start-up object after the registrations above and before the
// default-priority static objects (an application object, for instance).
#define TARVEL_START_UP_INIT __attribute__((init_priority(300)))
