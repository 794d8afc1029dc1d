/*
 * Looks handlers up in message-map tables. Each search starts at the object's own class table and
 * scans entries up to the null-pfn terminator, then follows pfnGetBaseMap to the base table, and
 * the first match wins. CCmdTarget's own table is empty and has no base, so it ends every chain.
 */
#include "platform/ui/message_map.h"

CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message) const {
    // WM_COMMAND is never matched here, because its entries are found through FindCommandEntry.
    if (message == WM_COMMAND) return nullptr;
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->nMessage == message) return entry;
        }
    }
    return nullptr;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindCommandEntry(UINT id, UINT code) const {
    const UINT wordId = id & 0xFFFF;
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->nMessage != WM_COMMAND || entry->nCode != code) continue;
            // Only the low 16 bits of the ids are compared, inclusively within nID..nLastID, so id
            // 0x10064 matches an entry for 100 (0x64).
            if (wordId >= (entry->nID & 0xFFFF) && wordId <= (entry->nLastID & 0xFFFF)) return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code) {
    const AFX_MSGMAP_ENTRY* entry = FindCommandEntry(id, code);
    if (entry == nullptr) return FALSE;
    entry->pfn(this, 0, 0);
    return TRUE;
}
