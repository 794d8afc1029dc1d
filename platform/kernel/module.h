// Module lookup over the platform's own libraries. A library registers itself
// under a module name (e.g. "WININET.DLL") with the operations it exports;
// GetModuleHandleA and GetProcAddress find them like the system loader would.
#pragma once

#include <memory>
#include <span>

#include "win_types.h"

HMODULE GetModuleHandleA(LPCSTR moduleName);  // case-insensitive; nullptr: the program itself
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

template <typename F>
FARPROC ExportAddress(F* function) { return reinterpret_cast<FARPROC>(function); }
}  // namespace tarvel

// Places a namespace-scope object's construction before the default-priority
// static objects of the program (GCC/Clang init_priority).
#define TARVEL_EARLY_INIT __attribute__((init_priority(200)))
