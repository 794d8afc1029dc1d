/*
 * Stands in for a library loader: named module entries holding export lists, all kept in one
 * registry behind one mutex. A handle is the address of an entry, and entries are only ever added,
 * so a handle stays the same across unregistering and registering again. Every change goes through
 * Replace, which swaps an entry's exports and hands back the old ones; the scoped classes keep
 * those and give them back to Replace on destruction. Lookups search only entries marked loaded.
 */
#include "platform/kernel/module.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/last_error.h"

namespace {
using ExportList = std::vector<std::pair<std::string, FARPROC>>;

// A module entry lives as long as the program, so handles stay valid when a
// module is replaced or hidden and shown again.
struct Module {
    std::string name;
    bool loaded = false;
    ExportList exports;
};

struct ModuleRegistry {
    std::mutex mutex;
    // Held by unique_ptr so that an entry's address, which is its handle, survives the vector
    // growing.
    std::vector<std::unique_ptr<Module>> modules;
};

ModuleRegistry& Registry() {
    // Never destroyed: threads still running at exit may use it.
    static ModuleRegistry& registry = *new ModuleRegistry;
    return registry;
}

// The handle of the program itself: an address no module entry has.
char g_programModule;

// Upper-cases the name, then appends ".DLL" when no dot follows the last slash: "wininet" becomes
// "WININET.DLL", and "dir.x/lib" becomes "DIR.X/LIB.DLL".
std::string NormalisedName(const char* name) {
    std::string result(name);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto slash = result.find_last_of("/\\");
    if (result.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) result += ".DLL";
    return result;
}

// Copies the names into strings, so the caller's table need not outlive the call; entries with a
// null name are skipped.
ExportList CopyExports(std::span<const tarvel::ModuleExport> exports) {
    ExportList copy;
    for (const tarvel::ModuleExport& e : exports)
        if (e.name != nullptr) copy.emplace_back(e.name, e.address);
    return copy;
}

Module* FindLocked(ModuleRegistry& registry, const std::string& name) {
    for (const auto& module : registry.modules)
        if (module->name == name) return module.get();
    return nullptr;
}

// The caller holds the mutex. A name never seen before gets a new, unloaded entry.
Module& FindOrAddLocked(ModuleRegistry& registry, const std::string& name) {
    if (Module* module = FindLocked(registry, name)) return *module;
    registry.modules.push_back(std::make_unique<Module>());
    registry.modules.back()->name = name;
    return *registry.modules.back();
}

HMODULE HandleOf(Module& module) { return reinterpret_cast<HMODULE>(&module); }

// The previous state of a module: its exports when it was loaded.
std::optional<ExportList> Replace(const char* moduleName, std::optional<ExportList> exports) {
    ModuleRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    Module& module = FindOrAddLocked(registry, NormalisedName(moduleName));
    std::optional<ExportList> previous;
    // Only a loaded module has exports to hand back; for an unloaded one the result is nullopt,
    // which unregisters it again when restored later.
    if (module.loaded) previous = std::move(module.exports);
    module.loaded = exports.has_value();
    module.exports = exports ? std::move(*exports) : ExportList{};
    return previous;
}
}  // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    // The program's handle matches no entry, so GetProcAddress on it always fails with
    // ERROR_PROC_NOT_FOUND.
    if (moduleName == nullptr) return reinterpret_cast<HMODULE>(&g_programModule);
    ModuleRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    Module* module = FindLocked(registry, NormalisedName(moduleName));
    // An entry that exists but was unregistered is reported as unknown.
    if (module == nullptr || !module->loaded) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return HandleOf(*module);
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR procName) {
    if (procName != nullptr) {
        ModuleRegistry& registry = Registry();
        const std::lock_guard lock(registry.mutex);
        for (const auto& module : registry.modules) {
            if (HandleOf(*module) != handle || !module->loaded) continue;
            // Names must match exactly, case included; among duplicate names, the first one wins.
            for (const auto& [name, address] : module->exports)
                if (name == procName) return address;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

namespace tarvel {
HMODULE RegisterModule(const char* moduleName, std::span<const ModuleExport> exports) {
    Replace(moduleName, CopyExports(exports));
    return GetModuleHandleA(moduleName);
}

void UnregisterModule(const char* moduleName) { Replace(moduleName, std::nullopt); }

struct ScopedModuleOverride::Saved {
    std::string name;
    std::optional<ExportList> exports;
};

ScopedModuleOverride::ScopedModuleOverride(const char* moduleName, std::span<const ModuleExport> exports)
    : m_saved(std::make_unique<Saved>(Saved{moduleName, Replace(moduleName, CopyExports(exports))})) {}

ScopedModuleOverride::~ScopedModuleOverride() { Replace(m_saved->name.c_str(), std::move(m_saved->exports)); }

// m_override is built first with an empty list, which saves the current exports; unregistering
// then hides the module, and m_override's destructor later restores it.
ScopedModuleRemoval::ScopedModuleRemoval(const char* moduleName) : m_override(moduleName, {}) {
    UnregisterModule(moduleName);
}

ScopedModuleRemoval::~ScopedModuleRemoval() = default;
}  // namespace tarvel
