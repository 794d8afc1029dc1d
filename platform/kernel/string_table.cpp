#include "platform/kernel/string_table.h"

#include <map>
#include <mutex>

namespace {
struct StringTable {
    std::mutex mutex;
    std::map<UINT, const char*> texts;
};

// Built on first use, so registrations from static objects in any order work.
StringTable& Table() {
    // Never destroyed: threads still running at exit may use it.
    static StringTable& table = *new StringTable;
    return table;
}
}  // namespace

namespace tarvel {
void RegisterStrings(std::span<const StringTableEntry> entries) {
    StringTable& table = Table();
    const std::lock_guard lock(table.mutex);
    for (const StringTableEntry& entry : entries) table.texts[entry.id] = entry.text;
}

const char* FindString(UINT id) {
    StringTable& table = Table();
    const std::lock_guard lock(table.mutex);
    const auto found = table.texts.find(id);
    return found == table.texts.end() ? nullptr : found->second;
}
}  // namespace tarvel
