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

// The handle this thread found last: a copy loop's many small calls on one
// handle find it without the table's lock. Ids are never reused and a
// removed object is marked, so the entry can only yield the object its id
// named, and only while that object is still in the table.
struct LastFound {
    std::uintptr_t id = 0;
    std::weak_ptr<InternetObject> object;
};
thread_local LastFound t_lastFound;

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
    const auto id = reinterpret_cast<std::uintptr_t>(handle);
    if (id != 0 && t_lastFound.id == id) {
        if (std::shared_ptr<InternetObject> object = t_lastFound.object.lock(); object && !object->Removed()) {
            return object;
        }
    }
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(id);
    if (found == table.objects.end()) return nullptr;
    t_lastFound = {id, found->second};
    return found->second;
}

std::shared_ptr<InternetObject> RemoveHandle(HINTERNET handle) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == table.objects.end()) return nullptr;
    std::shared_ptr<InternetObject> object = std::move(found->second);
    table.objects.erase(found);
    object->MarkRemoved();
    return object;
}

}  // namespace tarvel::inet
