// Dialog template 139: the FTP transfer dialog.
#include "platform/ui/dialog_template.h"

namespace {
// Shared by most items below. Item 1068 uses plain WS_CHILD without WS_VISIBLE, so it is created
// hidden.
constexpr DWORD kChild = WS_VISIBLE | WS_CHILD;

// Items with id -1 are fixed labels. The progress bar 1063, the animation 1066 and the statics
// 1064, 1065, 1067 and 1068 carry ids and start with no useful text, so they can be reached by id.
const DialogItemTemplate kTransferDialogItems[] = {
    {2, WC_BUTTON, "取消", BS_DEFPUSHBUTTON | WS_TABSTOP | kChild, 0, 195, 119, 50, 14},
    {1063, PROGRESS_CLASS, "Progress1", WS_BORDER | kChild, 0, 7, 69, 237, 12},
    {-1, WC_STATIC, "預估剩餘時間：", SS_LEFT | WS_GROUP | kChild, 0, 7, 89, 61, 9},
    {-1, WC_STATIC, "傳遞速度：", SS_LEFT | WS_GROUP | kChild, 0, 7, 104, 44, 10},
    {1064, WC_STATIC, "", SS_LEFT | WS_GROUP | kChild, 0, 69, 89, 173, 8},
    {1065, WC_STATIC, "", SS_LEFT | WS_GROUP | kChild, 0, 69, 104, 123, 8},
    {1066, ANIMATE_CLASS, "Animate1", ACS_TRANSPARENT | WS_TABSTOP | kChild, WS_EX_TRANSPARENT, 16, 1, 217, 25},
    {1067, WC_STATIC, "", SS_LEFT | WS_GROUP | kChild, 0, 6, 49, 239, 15},
    {1068, WC_STATIC, "", SS_LEFT | WS_GROUP | WS_CHILD, 0, 5, 18, 234, 11},
};

// Unlike the main dialog, this style leaves out WS_VISIBLE, the extended style is 0 rather than
// WS_EX_APPWINDOW, and the final initialisation data is empty because no combo box needs filling.
const DialogTemplate kTransferDialog{
    139,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    250,
    136,
    "檔案下載",
    "MS Sans Serif",
    8,
    kTransferDialogItems,
    {},
};

// This namespace-scope object is constructed during static initialisation, and that construction
// hands template 139 to the registrar.
const tarvel::DialogTemplateRegistrar kRegisterTransferDialog{kTransferDialog};
}  // namespace
