// The ids the transfer component uses: its resources, the controls on its
// dialog and its string-table entries (res/transfer_dialog_template.cpp,
// res/avi, res/transfer_strings.cpp), each with what it stands for. The
// numbers are the original resources'; a number may stand for one thing as a
// resource and another as a string (140).
#pragma once

#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

// ---------------------------------------------------------------------------
// Resources.

constexpr UINT kTransferDialogTemplate = 139;  // the dialog, captioned "檔案下載"
constexpr UINT kTransferClip = 140;            // the animation it plays: res/avi/140.avi

// ---------------------------------------------------------------------------
// Controls on the dialog (and IDCANCEL, "取消").

constexpr int kControlProgress = 1063;    // the progress bar
constexpr int kControlTimeLeft = 1064;    // the text beside "預估剩餘時間："
constexpr int kControlRate = 1065;        // the text beside "傳遞速度："
constexpr int kControlAnimation = 1066;   // the animation, which plays kTransferClip
constexpr int kControlHeading = 1067;     // what is moved where: kHeadingDownload, kHeadingUpload
constexpr int kControlStatusLine = 1068;  // the status line; hidden

// ---------------------------------------------------------------------------
// Strings. The table also holds 103, 115, 136, 137 and 139, which the
// component never shows.

// The heading.
constexpr UINT kHeadingDownload = 104;  // "自 %2 下載  %1 "
constexpr UINT kHeadingUpload = 112;    // "上傳至 %2%1"

// The status line.
constexpr UINT kStatusConnectedTo = 105;        // "連線到 %1"
constexpr UINT kStatusResolvingName = 107;      // "解析名稱： %1"
constexpr UINT kStatusNameResolved = 108;       // "名稱解析為： %1"
constexpr UINT kStatusConnectingTo = 109;       // "正在連線到 %1"
constexpr UINT kStatusGettingFileInfo = 111;    // "取得檔案資訊"
constexpr UINT kStatusDownloading = 118;        // "正在下載檔案"
constexpr UINT kStatusUploading = 124;          // "檔案上傳中"
constexpr UINT kStatusCancelling = 134;         // "取消傳遞工作"
constexpr UINT kStatusCheckingSignature = 145;  // "檢查套件簽章"
constexpr UINT kStatusContinuing = 160;         // "繼續先前未完成的下載"

// The progress display: the caption, the amounts, the time left and the rate.
constexpr UINT kPercentCaptionText = 117;      // "已完成  %1%  -  %2"
constexpr UINT kCopiedOfTotalText = 119;       // " %2 之 %1"
constexpr UINT kSecondsText = 120;             // "%1 秒"
constexpr UINT kMinutesText = 121;             // "%1 分"
constexpr UINT kMinutesSecondsText = 122;      // "%1 分 %2 秒"
constexpr UINT kBytesText = 123;               // "%1 位元組"
constexpr UINT kKilobytesText = 125;           // "%1 KB"
constexpr UINT kMegabytesText = 127;           // "%1 MB"
constexpr UINT kTimeLeftText = 129;            // "%1 (%2 已複製)"
constexpr UINT kBytesPerSecondText = 130;      // "%1 位元組 / 秒"
constexpr UINT kKilobytesPerSecondText = 131;  // "%1 KB/秒"
// The time-left line while the worker waits to try again:
// "連線中斷，%1後重試 (第 %2 次，共 %3 次)".
constexpr UINT kRetryCountdownText = 144;

// The question before a file is replaced, local or remote:
// "檔案 '%1' 已存在\n您要取代它嗎?".
constexpr UINT kQuestionReplace = 132;

// The failure messages. A code in %1 is shown as CodeText makes it.
constexpr UINT kMessageOpenError = 110;           // "檔案開啟錯誤：%1"
constexpr UINT kMessageSessionError = 113;        // "檔案下載錯誤：%1"
constexpr UINT kMessageConnectError = 114;        // "連線至伺服器發生錯誤：%1"
constexpr UINT kMessageDownloadError = 116;       // "檔案下載錯誤：%1"
constexpr UINT kMessageUploadError = 126;         // "檔案上傳錯誤 %1"
constexpr UINT kMessageOpenDownloadFile = 133;    // "開啟下載檔案錯誤 %1"
constexpr UINT kMessageOpenUploadFile = 135;      // "開啟上傳檔案錯誤 %1"
constexpr UINT kMessageResumeError = 138;         // "續傳錯誤 %1": REST could not be sent
constexpr UINT kMessageResumeRefused = 140;       // "伺服器回應不支援續傳 %1": the reply to REST
constexpr UINT kMessageLocalPositionError = 141;  // "無法計算檔案終點 %1": the local file not at the offset
constexpr UINT kMessageThreadError = 142;         // "無法建立執行緒 %1"
// A download from byte 0 that has nowhere to wait before it replaces the
// target: "資料夾 '%1' 不允許建立新檔案，無法下載：%2", the folder and the code.
constexpr UINT kMessageFolderTakesNoNewFile = 155;
// No FTP command function to send REST with: "指令不支援，請升級至 IE5 以上".
constexpr UINT kMessageCommandMissing = 128;
// The detail of kMessageDownloadError when a download does not end where the
// server said it would: "檔案長度 %1 位元組與伺服器公布的大小 %2 位元組不符".
constexpr UINT kLengthMismatchDetail = 143;

// The check of the publisher's signed list: the message
// ("套件簽章檢查失敗：\n%1") and its reasons.
constexpr UINT kMessageSignatureCheck = 146;
constexpr UINT kReasonListMissing = 147;       // "伺服器上找不到發行者簽署的套件清單。"
constexpr UINT kReasonSignatureInvalid = 148;  // "套件清單的簽章無效，或簽署的金鑰不受信任。"
constexpr UINT kReasonListExpired = 149;       // "套件清單已過期。"
constexpr UINT kReasonListOlder = 150;         // "套件清單比先前接受過的清單舊。"
constexpr UINT kReasonNotListed = 151;         // "這個套件不在簽署的清單中。"
constexpr UINT kReasonContentMismatch = 152;   // "下載的檔案內容與簽署的清單不符。"
constexpr UINT kReasonUnusableKeys = 153;      // "無法使用信任的金鑰：\n%1", the key file or folder
constexpr UINT kReasonKeysOpenToOthers = 159;  // "信任的金鑰…可被其他使用者修改…%1", chmod go-w or chown
constexpr UINT kReasonStateUnusable = 154;     // "無法讀取或寫入已接受的清單紀錄：\n%1", the state file
// A signed list, or its comment, that does not read: "套件清單的格式錯誤。".
constexpr UINT kReasonListMalformed = 156;
constexpr UINT kReasonOtherFolder = 157;  // "套件清單屬於另一個資料夾（%1）。", the folder it names
// The warning a download that went through may leave (m_strWarning): its
// list could not be recorded, "套件已下載，但無法記錄已接受的清單，無法防止日後
// 收到較舊的清單：\n%1", the state file.
constexpr UINT kWarningListNotRecorded = 158;
// The line added to the failure of a download whose partial file is kept:
// "已保留未完成的部分，下次下載同一個檔案時會從中斷處繼續。".
constexpr UINT kNoteKeptForNextRun = 161;

}  // namespace tarvel::transfer
