// The program's string table: UTF-8 texts found by number.
#pragma once

#include <span>

#include "win_types.h"

namespace tarvel {
struct StringTableEntry {
    UINT id;
    const char* text;
};

// Adds entries to the table; a later registration of the same id wins.
// Safe to call during static initialisation (the table is built on first use).
void RegisterStrings(std::span<const StringTableEntry> entries);
// The text of entry `id`, or nullptr when the table has none.
const char* FindString(UINT id);

// Registers its entries when constructed: one static instance per table.
struct StringTableRegistrar {
    explicit StringTableRegistrar(std::span<const StringTableEntry> entries) { RegisterStrings(entries); }
};
}  // namespace tarvel
