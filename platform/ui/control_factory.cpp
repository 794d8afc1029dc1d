// The controls of a dialog template as Qt widgets.
#include <strings.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <cstring>

#include "platform/ui/animation_control.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_api.h"
#include "platform/ui/window_record.h"

namespace tarvel::ui {
namespace {
// The low five bits of a static's style give its type (SS_CENTER, SS_BITMAP and so on), and the
// low four bits of a button's style give its type. Types are compared as whole values after
// masking, not tested as flags.
constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD kButtonTypeMask = 0xF;
constexpr DWORD SS_LEFTNOWORDWRAP = 0xC;
constexpr DWORD SS_SIMPLE = 0xB;
constexpr DWORD BS_CHECKBOX = 0x2;

// Class names are compared without regard to case, so "button" and "Button" both match. A null
// class name never matches.
bool ClassIs(const char* className, const char* name) {
    return className != nullptr && strcasecmp(className, name) == 0;
}

// A class name that is not a button, combo box, progress bar or animation class becomes Static, or
// Picture when its static type is SS_BITMAP. Button types other than group box and the two check
// boxes fall to PushButton.
WindowKind KindOf(const DialogItemTemplate& item) {
    if (ClassIs(item.className, WC_BUTTON)) {
        const DWORD type = item.style & kButtonTypeMask;
        if (type == BS_GROUPBOX) return WindowKind::GroupBox;
        if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) return WindowKind::CheckBox;
        return WindowKind::PushButton;
    }
    if (ClassIs(item.className, WC_COMBOBOX)) return WindowKind::ComboBox;
    if (ClassIs(item.className, PROGRESS_CLASS)) return WindowKind::Progress;
    if (ClassIs(item.className, ANIMATE_CLASS)) return WindowKind::Animation;
    if ((item.style & kStaticTypeMask) == SS_BITMAP) return WindowKind::Picture;
    return WindowKind::Static;
}

// Sunken (SS_SUNKEN, one pixel) and client (WS_EX_CLIENTEDGE, two pixels) edges.
int ApplyEdges(QFrame* frame, const DialogItemTemplate& item) {
    // Returns the edge width on each side so MakePicture can grow its size by it. For example,
    // WS_EX_CLIENTEDGE together with SS_SUNKEN gives one sunken panel 3 pixels wide.
    int width = 0;
    if (item.exStyle & WS_EX_CLIENTEDGE) width += 2;
    if (item.style & SS_SUNKEN) width += 1;
    // WS_BORDER draws a plain one-pixel box, but only when neither sunken edge is asked for.
    if (width == 0 && (item.style & WS_BORDER)) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
        return 1;
    }
    if (width > 0) {
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(width);
    }
    return width;
}

// The text is shown as plain text, so characters such as '<' are never read as markup.
QLabel* MakeStatic(const DialogItemTemplate& item, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(item.text ? item.text : ""), parent);
    label->setTextFormat(Qt::PlainText);
    label->setMargin(0);
    label->setIndent(0);
    const DWORD type = item.style & kStaticTypeMask;
    // SS_LEFT wraps at word breaks; Chinese text may break between any two characters.
    label->setWordWrap(type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE);
    // Text always sits at the top, and the static type picks left, centred or right.
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (type == SS_CENTER) horizontal = Qt::AlignHCenter;
    if (type == SS_RIGHT) horizontal = Qt::AlignRight;
    label->setAlignment(horizontal | Qt::AlignTop);
    ApplyEdges(label, item);
    return label;
}

// `geometry` is in and out. When the bitmap resource loads, its size plus the edge on both sides
// replaces the template's size; for example, a 32x32 bitmap with a client edge becomes 36x36.
// Otherwise the label stays empty at the template's size.
QLabel* MakePicture(const DialogItemTemplate& item, QWidget* parent, QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int edge = ApplyEdges(label, item);
    QPixmap bitmap;
    const QByteArray bytes = LoadResourceBytes("bitmap", item.imageId);
    if (!bytes.isEmpty() && bitmap.loadFromData(bytes)) {
        // The bitmap at its own size; the dialog clips what lies outside it.
        label->setPixmap(bitmap);
        geometry.setSize(bitmap.size() + QSize(2 * edge, 2 * edge));
    }
    return label;
}

// `geometry` is in and out: its height is cut to the closed box's height.
QComboBox* MakeCombo(const DialogItemTemplate& item, QWidget* parent, QRect& geometry) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The template's height is the opened list's; the closed box is as high as its font needs.
    const int listHeight = geometry.height();
    const int closedHeight = combo->sizeHint().height();
    geometry.setHeight(closedHeight);
    const int rowHeight = std::max(1, combo->fontMetrics().height() + 2);
    // For example, a template height of 100, a closed box of 22 and a font of 15 give rows of 17,
    // so (100 - 22) / 17 = 4 visible items. At least one item is always allowed.
    combo->setMaxVisibleItems(std::max(1, (listHeight - closedHeight) / rowHeight));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    (void)item;
    return combo;
}

// Turns user actions into WM_COMMAND messages sent to the dialog, with the control id truncated to
// 16 bits in the low word, the notification code in the high word and the control's handle in
// lParam. Only buttons, check boxes and combo boxes notify. The widget is the connection's
// context, so the connection ends when the widget is destroyed.
void ConnectNotifications(QWidget* widget, WindowKind kind, HWND dialog, HWND control, int id) {
    const WORD word = static_cast<WORD>(id);
    const auto lParam = reinterpret_cast<LPARAM>(control);
    if (kind == WindowKind::PushButton || kind == WindowKind::CheckBox) {
        QObject::connect(
            static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, widget,
            [dialog, word, lParam] { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(word, BN_CLICKED), lParam); });
    } else if (kind == WindowKind::ComboBox) {
        // `activated` comes only from the user, never from CB_SETCURSEL.
        QObject::connect(static_cast<QComboBox*>(widget), &QComboBox::activated, widget, [dialog, word, lParam] {
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(word, CBN_SELCHANGE), lParam);
        });
    }
}
}  // namespace

// Builds the widget for one template item, registers a WindowRecord for it and returns its handle.
// Positions are converted from dialog units with `base`, and pictures and combo boxes may change
// the geometry before it is applied. The Dialog kind makes no widget, so it returns nullptr and
// registers nothing.
HWND CreateControl(const DialogItemTemplate& item, HWND dialog, QWidget* dialogWidget, DialogBaseUnits base) {
    auto record = std::make_shared<WindowRecord>();
    record->kind = KindOf(item);
    record->controlId = item.id;
    record->parent = dialog;
    record->style = item.style;
    record->exStyle = item.exStyle;
    QRect geometry = DialogRectToPixels(item.x, item.y, item.cx, item.cy, base);
    const QString text = QString::fromUtf8(item.text ? item.text : "");

    QWidget* widget = nullptr;
    switch (record->kind) {
    case WindowKind::Static: widget = MakeStatic(item, dialogWidget); break;
    case WindowKind::Picture: widget = MakePicture(item, dialogWidget, geometry); break;
    case WindowKind::PushButton: {
        auto* button = new QPushButton(text, dialogWidget);
        button->setAutoDefault(false);
        button->setDefault((item.style & kButtonTypeMask) == BS_DEFPUSHBUTTON);
        widget = button;
        break;
    }
    case WindowKind::CheckBox: widget = new QCheckBox(text, dialogWidget); break;
    case WindowKind::GroupBox: widget = new QGroupBox(text, dialogWidget); break;
    case WindowKind::ComboBox: widget = MakeCombo(item, dialogWidget, geometry); break;
    case WindowKind::Progress: {
        auto* bar = new QProgressBar(dialogWidget);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        widget = bar;
        break;
    }
    case WindowKind::Animation:
        record->animation =
            AnimationControl::Create((item.style & ACS_TRANSPARENT) != 0, (item.style & ACS_CENTER) != 0, dialogWidget);
        widget = record->animation->widget();
        widget->setProperty("tarvel_text", text);
        break;
    case WindowKind::Dialog: break;
    }
    if (widget == nullptr) return nullptr;

    widget->setGeometry(geometry);
    // Only buttons, check boxes and combo boxes take focus; WS_TABSTOP decides whether the Tab key
    // reaches them or only a click does.
    const bool input = record->kind == WindowKind::PushButton || record->kind == WindowKind::CheckBox ||
                       record->kind == WindowKind::ComboBox;
    if (input) {
        widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    } else {
        widget->setFocusPolicy(Qt::NoFocus);
        // Statics let clicks through to what lies under them, as on Windows.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The group box is lowered below its siblings so its frame is painted under the controls it
    // surrounds.
    if (record->kind == WindowKind::GroupBox) widget->lower();
    if (!(item.style & WS_VISIBLE)) widget->setVisible(false);
    if (item.style & WS_DISABLED) widget->setEnabled(false);

    record->widget = widget;
    // The record is registered only once the widget is complete. The handle is appended to the
    // dialog's children in template order, and it must exist before the notifications are
    // connected because they carry it as lParam.
    const HWND hwnd = RegisterWindow(record);
    if (auto parent = FindWindowRecord(dialog)) parent->children.push_back(hwnd);
    ConnectNotifications(widget, record->kind, dialog, hwnd, item.id);
    return hwnd;
}
}  // namespace tarvel::ui
