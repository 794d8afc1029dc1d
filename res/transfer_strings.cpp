// String table of the transfer dialog: entries 103 to 144 (there is no 106).
#include "platform/kernel/string_table.h"

namespace {
const tarvel::StringTableEntry kTransferStrings[] = {
    {103, "Windows sockets 啟始失敗。"},
    {104, "自 %2 下載  %1 "},
    {105, "連線到 %1"},
    {107, "解析名稱： %1"},
    {108, "名稱解析為： %1"},
    {109, "正在連線到 %1"},
    {110, "檔案開啟錯誤：%1"},
    {111, "取得檔案資訊"},
    {112, "上傳至 %2%1"},
    {113, "檔案下載錯誤：%1"},
    {114, "連線至伺服器發生錯誤：%1"},
    {115, "無效回應"},
    {116, "檔案下載錯誤：%1"},
    {117, "已完成  %1%  -  %2"},
    {118, "正在下載檔案"},
    {119, " %2 之 %1"},
    {120, "%1 秒"},
    {121, "%1 分"},
    {122, "%1 分 %2 秒"},
    {123, "%1 位元組"},
    {124, "檔案上傳中"},
    {125, "%1 KB"},
    {126, "檔案上傳錯誤 %1"},
    {127, "%1 MB"},
    {128, "指令不支援，請升級至 IE5 以上"},
    {129, "%1 (%2 已複製)"},
    {130, "%1 位元組 / 秒"},
    {131, "%1 KB/秒"},
    {132, "檔案 '%1' 已存在\n您要取代它嗎?"},
    {133, "開啟下載檔案錯誤 %1"},
    {134, "取消傳遞工作"},
    {135, "開啟上傳檔案錯誤 %1"},
    {136, "檔案上傳"},
    {137, "續傳錯誤"},
    {138, "續傳錯誤 %1"},
    {139, "讀取續傳要求回應錯誤 %1"},
    {140, "伺服器回應不支援續傳 %1"},
    {141, "無法計算檔案終點 %1"},
    {142, "無法建立執行緒 %1"},
    // The detail of message 116 when a download does not end where the server said it would.
    {143, "檔案長度 %1 位元組與伺服器公布的大小 %2 位元組不符"},
    // The time-left line while the connection is down and the next attempt waits.
    {144, "連線中斷，%1後重試 (第 %2 次，共 %3 次)"},
};

const tarvel::StringTableRegistrar kRegisterTransferStrings{kTransferStrings};
}  // namespace
