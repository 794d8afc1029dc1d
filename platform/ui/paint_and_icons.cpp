// CPaintDC, device context handles, icons, DrawIcon and system metrics.
#include <QFile>
#include <QWidget>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/ui/device_context.h"
#include "platform/ui/icons.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_api.h"
#include "platform/ui/wnd.h"

namespace tarvel::ui {
namespace {
// Icons are drawn 32 by 32 pixels, and SM_CXICON and SM_CYICON report that size.
constexpr int kIconSize = 32;

// The painters this thread registered. An HDC turns back into a QPainter only if it is in this
// set, so a stale or foreign handle gives nullptr.
std::set<QPainter*>& LivePainters() {
    thread_local std::set<QPainter*> painters;
    return painters;
}

// Shared by every thread, hence the mutex, and icons stay cached for the rest of the run.
struct IconTable {
    std::mutex mutex;
    std::map<UINT, QIcon> icons;  // by resource id, made on first use
};

IconTable& Icons() {
    static IconTable table;
    return table;
}

// An icon handle is this base plus the resource id, so resource id 1 becomes handle base+1 and no
// handle table is needed.
constexpr std::uintptr_t kIconHandleBase = 0x7000000;
}  // namespace

QPainter* PainterOf(HDC dc) {
    auto* painter = reinterpret_cast<QPainter*>(dc);
    return LivePainters().count(painter) != 0 ? painter : nullptr;
}

HDC RegisterPainter(QPainter* painter) {
    LivePainters().insert(painter);
    return reinterpret_cast<HDC>(painter);
}

void UnregisterPainter(HDC dc) { LivePainters().erase(reinterpret_cast<QPainter*>(dc)); }

QIcon IconOf(HICON icon) {
    const auto value = reinterpret_cast<std::uintptr_t>(icon);
    // Only base+1 through base+0xFFFF count as icon handles; anything else, nullptr included,
    // yields a null QIcon.
    if (value <= kIconHandleBase || value > kIconHandleBase + 0xFFFF) return {};
    const UINT id = static_cast<UINT>(value - kIconHandleBase);
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    auto found = table.icons.find(id);
    // The first lookup of an id builds its QIcon from the resource path, and later lookups reuse
    // the cached one.
    if (found == table.icons.end()) found = table.icons.emplace(id, QIcon(ResourcePath("icon", id))).first;
    return found->second;
}
}  // namespace tarvel::ui

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    // Only integer resource ids are taken: a named icon gives nullptr, and so does an id whose
    // resource file does not exist.
    if (!IS_INTRESOURCE(name)) return nullptr;
    const UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
    if (!QFile::exists(tarvel::ui::ResourcePath("icon", id))) return nullptr;
    return reinterpret_cast<HICON>(tarvel::ui::kIconHandleBase + id);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    QPainter* painter = tarvel::ui::PainterOf(dc);
    const QIcon qicon = tarvel::ui::IconOf(icon);
    // Returns FALSE when the HDC is not a live painter or the handle is not an icon.
    if (painter == nullptr || qicon.isNull()) return FALSE;
    qicon.paint(painter, QRect(x, y, tarvel::ui::kIconSize, tarvel::ui::kIconSize));
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON: return tarvel::ui::kIconSize;
    case SM_CXSMICON:
    // Small icons are 16 pixels, and any other metric reads as 0.
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

CPaintDC::CPaintDC(CWnd* wnd) {
    QWidget* widget = wnd != nullptr ? wnd->widget() : nullptr;
    if (widget == nullptr) return;
    // A window without a widget leaves m_hDC null, so nothing paints. Otherwise the painter is
    // registered so that DrawIcon can find it until the destructor runs.
    m_painter = std::make_unique<QPainter>(widget);
    m_hDC = tarvel::ui::RegisterPainter(m_painter.get());
}

CPaintDC::~CPaintDC() {
    // The body runs before m_painter is destroyed, so the HDC is unregistered before its painter
    // is freed.
    if (m_hDC != nullptr) tarvel::ui::UnregisterPainter(m_hDC);
}
