#include "inet/handle_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace tarvel::inet {
namespace {

struct Table {
    std::mutex mutex;
    std::uintptr_t nextId = 0x1000;
    std::unordered_map<std::uintptr_t, std::shared_ptr<InternetObject>> objects;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

HINTERNET AddHandle(const std::shared_ptr<InternetObject>& object) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t id = table.nextId;
    table.nextId += 4;
    table.objects.emplace(id, object);
    const auto handle = reinterpret_cast<HINTERNET>(id);
    object->SetHandle(handle);
    return handle;
}

std::shared_ptr<InternetObject> FindHandle(HINTERNET handle) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == table.objects.end() ? nullptr : found->second;
}

std::shared_ptr<InternetObject> RemoveHandle(HINTERNET handle) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == table.objects.end()) return nullptr;
    std::shared_ptr<InternetObject> object = std::move(found->second);
    table.objects.erase(found);
    return object;
}

}  // namespace tarvel::inet
