// Dialog templates held as data: what the resource compiler would produce.
// Positions and sizes are in dialog units; the dialog converts them to pixels
// from the real metrics of its font.
#pragma once

#include <cstddef>
#include <span>

#include "platform/kernel/win_types.h"

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000u;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_MINIMIZE = 0x20000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
// Extended window styles.
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000u;
// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x01u;
constexpr DWORD DS_SETFONT = 0x40u;
constexpr DWORD DS_MODALFRAME = 0x80u;
constexpr DWORD DS_CENTER = 0x0800u;
constexpr DWORD DS_CENTERMOUSE = 0x1000u;
// Button styles.
constexpr DWORD BS_PUSHBUTTON = 0x0u;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1u;
constexpr DWORD BS_AUTOCHECKBOX = 0x3u;
constexpr DWORD BS_GROUPBOX = 0x7u;
// Static styles.
constexpr DWORD SS_LEFT = 0x0u;
constexpr DWORD SS_CENTER = 0x1u;
constexpr DWORD SS_RIGHT = 0x2u;
constexpr DWORD SS_BITMAP = 0xEu;
constexpr DWORD SS_SUNKEN = 0x1000u;
constexpr DWORD SS_REALSIZEIMAGE = 0x800u;
// Combo box styles.
constexpr DWORD CBS_DROPDOWNLIST = 0x3u;
constexpr DWORD CBS_SORT = 0x100u;
// Animation control styles.
constexpr DWORD ACS_CENTER = 0x1u;
constexpr DWORD ACS_TRANSPARENT = 0x2u;
constexpr DWORD ACS_AUTOPLAY = 0x4u;

// Window class names of the controls a template may hold.
inline constexpr const char* WC_BUTTON = "BUTTON";
inline constexpr const char* WC_STATIC = "STATIC";
inline constexpr const char* WC_COMBOBOX = "COMBOBOX";
inline constexpr const char* PROGRESS_CLASS = "msctls_progress32";
inline constexpr const char* ANIMATE_CLASS = "SysAnimate32";

struct DialogItemTemplate {
    int id;                 // control identifier; -1 for controls the code never addresses
    const char* className;  // one of the class names above
    const char* text;       // window text (UTF-8); ignored for pictures
    DWORD style;            // WS_CHILD is implied
    DWORD exStyle;
    short x, y, cx, cy;  // dialog units
    UINT imageId = 0;    // SS_BITMAP: the bitmap resource shown
};

struct DialogTemplate {
    UINT id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;  // dialog units
    const char* caption;
    const char* fontFace;  // as the template names it; the layer maps it to an installed face
    int pointSize;
    std::span<const DialogItemTemplate> items;
    // Initialisation data (resource type 240): records of control id (16 bits),
    // message (16 bits), byte length (32 bits) and that many bytes; a zero
    // word ends it. Empty when the dialog has none.
    std::span<const std::byte> initData;
};

namespace tarvel {
// Registers a template under its id (safe during static initialisation).
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

struct DialogTemplateRegistrar {
    explicit DialogTemplateRegistrar(const DialogTemplate& t) { RegisterDialogTemplate(t); }
};
}  // namespace tarvel
