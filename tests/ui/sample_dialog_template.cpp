/*
 * Builds the sample dialog's template as plain data: a table of twelve controls, a byte block of
 * initial combo-box strings packed at compile time, and a header record that ties both to
 * kSampleDialogId. ComboInitData writes each record little-endian into a std::array sized exactly
 * from the string lengths. The finished kSample is handed to a DialogTemplateRegistrar. That
 * object lives at namespace scope, so it is built during static initialisation, before main runs.
 */
#include "tests/ui/sample_dialog_template.h"

#include <array>
#include <cstddef>

#include "platform/ui/dialog_template.h"
#include "platform/ui/win_messages.h"

namespace tarvel::sample {
namespace {
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// All controls but kHiddenStatus use kChild. kHiddenStatus has WS_CHILD alone, so it is created
// hidden on the speed row. The two -1 entries are the group box and the label, which no code looks
// up.
const DialogItemTemplate kItems[] = {
    {kIntroText, WC_STATIC,
     "下載說明：請先確認網際網路可以正常連線，再選擇您所購買的產品名稱及版本，然後按下「確定」。", SS_LEFT | kChild, 0,
     7, 7, 206, 27},
    {kProductList, WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | kChild, 0, 7, 38, 150, 80},
    {kVistaCheck, WC_BUTTON, "使用 VISTA 預設值連線", BS_AUTOCHECKBOX | WS_TABSTOP | kChild, 0, 7, 56, 150, 10},
    {-1, WC_BUTTON, "警告", BS_GROUPBOX | kChild, 0, 7, 70, 206, 30},
    {kWarningText, WC_STATIC, "禁止零售、非法複製及以 OEM 形式散布本軟體。", SS_LEFT | kChild, 0, 14, 82, 192, 14},
    {kProgress, "msctls_progress32", "Progress1", WS_BORDER | kChild, 0, 7, 104, 206, 10},
    {-1, WC_STATIC, "傳遞速度：", SS_LEFT | WS_GROUP | kChild, 0, 7, 118, 44, 10},
    {kRateText, WC_STATIC, "", SS_LEFT | WS_GROUP | kChild, 0, 52, 118, 100, 10},
    {kHiddenStatus, WC_STATIC, "", SS_LEFT | WS_GROUP | WS_CHILD, 0, 7, 118, 100, 10},
    {kDisabledButton, WC_BUTTON, "說明", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED | kChild, 0, 7, 131, 50, 14},
    {IDOK, WC_BUTTON, "確定", BS_DEFPUSHBUTTON | WS_TABSTOP | kChild, 0, 107, 131, 50, 14},
    {IDCANCEL, WC_BUTTON, "取消", BS_PUSHBUTTON | WS_TABSTOP | kChild, 0, 163, 131, 50, 14},
};

// Records of control id, the 16-bit era's add-string message, length, text.
template <std::size_t... N>
consteval auto ComboInitData(WORD controlId, const char (&... texts)[N]) {
    // Each record takes 8 header bytes plus N text bytes, and N counts the terminating NUL of its
    // char array. The list adds 2 closing bytes. For a two-character ASCII text, N = 3, so the
    // record takes 11 bytes. With no texts the array is 2 bytes.
    std::array<std::byte, ((8 + N) + ... + 0) + 2> data{};
    std::size_t at = 0;
    // Writes the low byte first, so 0x0403 is stored as 0x03, 0x04.
    auto put = [&](unsigned long value, int bytes) {
        for (int i = 0; i < bytes; ++i) data[at++] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    };
    auto record = [&](const char* text, std::size_t length) {
        put(controlId, 2);
        put(0x0403, 2);
        put(length, 4);
        for (std::size_t i = 0; i < length; ++i) data[at++] = static_cast<std::byte>(text[i]);
    };
    (record(texts, N), ...);
    // The two zero bytes fill the last 2 bytes the size reserved. The function is consteval, so a
    // write past the array makes compilation fail instead of corrupting memory.
    put(0, 2);
    return data;
}

// The four strings match kProductCount. The first is a prompt, and the screenshot test selects
// index 1.
constexpr auto kProducts =
    ComboInitData(kProductList, "選擇產品名稱", "文書大師 標準版", "影像工坊 進階版", "防毒衛士 2008");

// The 220 by 152 size leaves a 7-unit margin around the items. Their right edge is 7 + 206 = 213
// and their bottom is 131 + 14 = 145.
const DialogTemplate kSample{
    kSampleDialogId,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    220,
    152,
    "範例對話方塊",
    "MS Sans Serif",
    8,
    kItems,
    kProducts,
};

const tarvel::DialogTemplateRegistrar kRegisterSample{kSample};
}  // namespace
}  // namespace tarvel::sample
