// The default processing of the controls' own messages: buttons, combo
// boxes, progress bars, animation controls and pictures.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <cstring>

#include "platform/ui/animation_control.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_procedure.h"

namespace tarvel::ui {
namespace {
// Reports handled as true for the three BM_ messages it knows and false for any other. A push
// button always reports unchecked and ignores BM_SETCHECK, and BST_INDETERMINATE unchecks a check
// box. BM_CLICK goes through click(), which emits clicked and so sends BN_CLICKED to the dialog
// just as a user's click does.
LRESULT ButtonProcedure(WindowRecord& record, UINT message, WPARAM wParam, bool& handled) {
    auto* button = static_cast<QAbstractButton*>(record.widget.data());
    handled = true;
    switch (message) {
    case BM_GETCHECK: return button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        if (button->isCheckable()) button->setChecked(wParam == static_cast<WPARAM>(BST_CHECKED));
        return 0;
    case BM_CLICK: button->click(); return 0;
    default: handled = false; return 0;
    }
}

// wParam is read as an item index for every message. Each message that takes an index returns
// CB_ERR when the index lies outside 0..count-1.
LRESULT ComboProcedure(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto* combo = static_cast<QComboBox*>(record.widget.data());
    const int index = static_cast<int>(wParam);
    handled = true;
    switch (message) {
    case CB_ADDSTRING: {
        const QString text = QString::fromUtf8(lParam ? reinterpret_cast<const char*>(lParam) : "");
        int at = combo->count();
        // The new item goes after every item that compares lower or equal without regard to case,
        // so equal texts keep the order they were added in. For example, adding "b" to [a, c]
        // gives index 1.
        if (record.style & CBS_SORT) {
            at = 0;
            while (at < combo->count() && QString::compare(combo->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
        }
        // The current index is set again after inserting, shifted by one when the new item lands
        // at or before the selected one. This keeps the same item selected and keeps nothing
        // selected when nothing was.
        const int selected = combo->currentIndex();
        combo->insertItem(at, text);
        // A drop-down list shows nothing until something is selected.
        combo->setCurrentIndex(selected < 0 ? -1 : (at <= selected ? selected + 1 : selected));
        return at;
    }
    case CB_DELETESTRING:
        if (index < 0 || index >= combo->count()) return CB_ERR;
        combo->removeItem(index);
        // Returns the number of items left.
        return combo->count();
    case CB_GETCOUNT: return combo->count();
    case CB_GETCURSEL: return combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
    case CB_SETCURSEL: {
        // Programmatic: the layer listens only to the user's selections.
        if (index < 0 || index >= combo->count()) {
            combo->setCurrentIndex(-1);
            return CB_ERR;
        }
        combo->setCurrentIndex(index);
        return index;
    }
    case CB_GETLBTEXTLEN:
        if (index < 0 || index >= combo->count()) return CB_ERR;
        // The length is in UTF-8 bytes without the terminating NUL, so a buffer for CB_GETLBTEXT
        // needs one byte more.
        return combo->itemText(index).toUtf8().size();
    case CB_GETLBTEXT: {
        if (index < 0 || index >= combo->count()) return CB_ERR;
        const QByteArray text = combo->itemText(index).toUtf8();
        // The buffer at lParam must hold CB_GETLBTEXTLEN + 1 bytes, because the text is copied
        // together with its NUL.
        if (lParam != 0)
            std::memcpy(reinterpret_cast<char*>(lParam), text.constData(), static_cast<size_t>(text.size()) + 1);
        return text.size();
    }
    case CB_RESETCONTENT: combo->clear(); return 0;
    default: handled = false; return 0;
    }
}

// Ranges and positions travel as signed 16-bit words. PBM_SETRANGE returns the old range packed as
// low and high words, and a high below the low is raised to it; for example, low 50 and high 10
// give 50..50.
LRESULT ProgressProcedure(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto* bar = static_cast<QProgressBar*>(record.widget.data());
    handled = true;
    switch (message) {
    case PBM_SETRANGE: {
        const LRESULT previous = MAKELRESULT(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
        const int low = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        const int high = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        bar->setRange(low, std::max(low, high));
        return previous;
    }
    case PBM_SETPOS: {
        // Positions are never reported below the minimum, because a bar whose value was reset
        // holds a value below its range.
        const int previous = bar->value() < bar->minimum() ? bar->minimum() : bar->value();
        bar->setValue(std::clamp(static_cast<int>(wParam), bar->minimum(), bar->maximum()));
        return previous;
    }
    case PBM_DELTAPOS: {
        const int previous = std::max(bar->value(), bar->minimum());
        // For example, position 90 in 0..100 plus a delta of 20 stops at 100, and the call returns
        // 90.
        bar->setValue(std::clamp(previous + static_cast<int>(wParam), bar->minimum(), bar->maximum()));
        return previous;
    }
    case PBM_GETPOS: return std::max(bar->value(), bar->minimum());
    case PBM_GETRANGE: {
        if (lParam != 0) {
            auto* range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = bar->minimum();
            range->iHigh = bar->maximum();
        }
        // Returns the minimum when wParam is nonzero and the maximum otherwise, and fills the
        // PBRANGE when lParam points to one.
        return wParam ? bar->minimum() : bar->maximum();
    }
    default: handled = false; return 0;
    }
}

// Without an adapter, every message counts as handled and returns 0.
LRESULT AnimationProcedure(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    AnimationControl* animation = record.animation.get();
    handled = true;
    if (animation == nullptr) return 0;
    switch (message) {
    case ACM_OPEN: {
        if (lParam == 0) {
            animation->close();
            return TRUE;
        }
        // Only a resource id is accepted; a name given as a string is refused.
        if (!IS_INTRESOURCE(reinterpret_cast<LPCSTR>(lParam))) return FALSE;
        const QByteArray clip = LoadResourceBytes("avi", static_cast<UINT>(lParam));
        if (clip.isEmpty() || !animation->open(clip)) return FALSE;
        // In ACM_PLAY's terms, -1 repeats without end and 0xFFFF means the last frame, so the clip
        // plays over and over as soon as it opens.
        if (record.style & ACS_AUTOPLAY) animation->play(-1, 0, 0xFFFF);
        return TRUE;
    }
    case ACM_PLAY: {
        const int repeat = static_cast<int>(static_cast<UINT>(wParam));
        const int from = LOWORD(static_cast<DWORD_PTR>(lParam));
        const int to = HIWORD(static_cast<DWORD_PTR>(lParam));
        return animation->play(repeat, from, to) ? TRUE : FALSE;
    }
    case ACM_STOP: animation->stop(); return TRUE;
    case ACM_ISPLAYING: return animation->isPlaying() ? TRUE : FALSE;
    default: handled = false; return 0;
    }
}
}  // namespace

// Hands each message to the handler for the record's kind. handled comes back false for kinds with
// no handler here, such as statics, pictures and group boxes, for messages the handler does not
// know, and when the widget has been destroyed.
LRESULT ControlProcedure(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = false;
    if (!record.widget) return 0;
    switch (record.kind) {
    case WindowKind::PushButton:
    case WindowKind::CheckBox: return ButtonProcedure(record, message, wParam, handled);
    case WindowKind::ComboBox: return ComboProcedure(record, message, wParam, lParam, handled);
    case WindowKind::Progress: return ProgressProcedure(record, message, wParam, lParam, handled);
    case WindowKind::Animation: return AnimationProcedure(record, message, wParam, lParam, handled);
    default: return 0;
    }
}
}  // namespace tarvel::ui
