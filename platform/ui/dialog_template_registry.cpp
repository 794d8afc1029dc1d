// The table of dialog templates, filled by the registrars of the resource files.
#include <map>
#include <mutex>

#include "platform/ui/dialog_template.h"

namespace tarvel {
namespace {
struct TemplateTable {
    std::mutex mutex;
    std::map<UINT, const DialogTemplate*> templates;
};

// Built on first use, so registrars in other files may run before this one.
TemplateTable& Table() {
    static TemplateTable table;
    return table;
}
}  // namespace

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate) {
    TemplateTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.templates[dialogTemplate.id] = &dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    TemplateTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto found = table.templates.find(id);
    return found == table.templates.end() ? nullptr : found->second;
}
}  // namespace tarvel
