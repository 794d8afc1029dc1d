// Dialog template 102: the main dialog of the download tool, with the items
// of its product list as initialisation data.
#include <array>
#include <cstddef>

#include "platform/ui/dialog_template.h"

namespace {
constexpr DWORD kChild = WS_VISIBLE | WS_CHILD;
constexpr DWORD kPicture = SS_BITMAP | SS_REALSIZEIMAGE;

const DialogItemTemplate kMainDialogItems[] = {
    {1005, WC_BUTTON, "確認", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_CHILD, 0, 358, 90, 42, 14},
    {1009, WC_STATIC, "", kPicture | SS_SUNKEN | kChild, WS_EX_CLIENTEDGE, 10, 8, 137, 145, 129},
    {-1, WC_STATIC, "【下載說明】", SS_LEFT | kChild, 0, 153, 8, 232, 9},
    {-1, WC_STATIC, "2. 請選擇您所購買的產品名稱及版本：", SS_LEFT | kChild, 0, 153, 48, 235, 9},
    {-1, WC_STATIC, "1. 請先確認網際網路可以正常連線。", SS_LEFT | kChild, 0, 153, 23, 148, 9},
    {-1, WC_BUTTON, "", BS_GROUPBOX | kChild, 0, 5, 0, 401, 158},
    {-1, WC_STATIC, "", kPicture | kChild, 0, 0, 160, 447, 18, 132},
    {-1, WC_STATIC, "", kPicture | kChild, 0, 343, 163, 62, 12, 131},
    {1010, WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | kChild, 0, 160, 61, 234, 96},
    {-1, WC_BUTTON, "警告", BS_GROUPBOX | kChild, 0, 153, 108, 246, 43},
    {-1, WC_STATIC,
     "本工具及以本工具下載的軟體，僅限依該軟體的使用授權條款使用；"
     "禁止零售、非法複製及以 OEM 形式散布。",
     SS_LEFT | kChild, 0, 161, 123, 229, 18},
    {1014, WC_BUTTON, "使用 VISTA 預設值連線（若無法正常連線，請取消此選項試試)", BS_AUTOCHECKBOX | WS_TABSTOP | kChild,
     0, 161, 33, 241, 9},
};

// One record per text: control id (16 bits), message (16 bits), length of the
// text with its terminating zero (32 bits), the text; a zero word ends the data.
// Numbers are little-endian, as in a compiled resource.
constexpr WORD kAddStringMessage = 0x0403;

template <std::size_t... N>
consteval auto BuildComboInitData(WORD controlId, const char (&... texts)[N]) {
    std::array<std::byte, ((8 + N) + ... + 0) + 2> data{};
    std::size_t at = 0;
    auto put = [&](unsigned long value, int bytes) {
        for (int i = 0; i < bytes; ++i) data[at++] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    };
    auto record = [&](const char* text, std::size_t length) {
        put(controlId, 2);
        put(kAddStringMessage, 2);
        put(length, 4);
        for (std::size_t i = 0; i < length; ++i) data[at++] = static_cast<std::byte>(text[i]);
    };
    (record(texts, N), ...);
    put(0, 2);
    return data;
}

constexpr auto kProductListData = BuildComboInitData(
    1010, "選擇產品名稱", "Tarvel 文書大師 2008 標準版", "Tarvel 文書大師 2008 專業版", "Tarvel 文書大師 2008 企業版",
    "Tarvel 影像工坊 5 入門版", "Tarvel 影像工坊 5 進階版", "Tarvel 影像工坊 5 旗艦版", "Tarvel 防毒衛士 2008",
    "Tarvel 字型百寶箱 家用版", "Tarvel 字型百寶箱 商用版", "Tarvel 光碟燒錄王 7");

const DialogTemplate kMainDialog{
    102,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    0,
    0,
    411,
    178,
    "Tarvel 系列軟體下載工具",
    "Microsoft Sans Serif",
    8,
    kMainDialogItems,
    kProductListData,
};

const tarvel::DialogTemplateRegistrar kRegisterMainDialog{kMainDialog};
}  // namespace
