// String table of the transfer dialog: entries 103 to 161 (there is no 106).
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
    // The check of the publisher's signed package list, and why it refused.
    {145, "檢查套件簽章"},
    {146, "套件簽章檢查失敗：\n%1"},
    {147, "伺服器上找不到發行者簽署的套件清單。"},
    {148, "套件清單的簽章無效，或簽署的金鑰不受信任。"},
    {149, "套件清單已過期。"},
    {150, "套件清單比先前接受過的清單舊。"},
    {151, "這個套件不在簽署的清單中。"},
    {152, "下載的檔案內容與簽署的清單不符。"},
    {153, "無法使用信任的金鑰：\n%1"},
    // Keys another user could change, and the command that leaves them to the reader.
    {159,
     "信任的金鑰或其資料夾可被其他使用者修改，為了安全不予採用。\n"
     "請確認金鑰無誤後，執行以下指令只讓自己可以修改：\n    %1"},
    {154, "無法讀取或寫入已接受的清單紀錄：\n%1"},
    // A download whose target's folder takes no new file, and that cannot wait in the cache folder either.
    {155, "資料夾 '%1' 不允許建立新檔案，無法下載：%2"},
    {156, "套件清單的格式錯誤。"},
    {157, "套件清單屬於另一個資料夾（%1）。"},
    // A download that went through, whose list could not be recorded.
    {158, "套件已下載，但無法記錄已接受的清單，無法防止日後收到較舊的清單：\n%1"},
    // The status line of a download that goes on from a partial file kept by an earlier run.
    {160, "繼續先前未完成的下載"},
    // Added to the failure of a download whose partial file is kept for the next run.
    {161, "已保留未完成的部分，下次下載同一個檔案時會從中斷處繼續。"},
};

const tarvel::StringTableRegistrar kRegisterTransferStrings{kTransferStrings};
}  // namespace
