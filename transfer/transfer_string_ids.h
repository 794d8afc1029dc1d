// The transfer dialog's string-table entries that the worker's failures and
// retries are told with.
#pragma once

#include "platform/kernel/win_types.h"

namespace tarvel::transfer {

constexpr UINT kMessageOpenError = 110;      // "檔案開啟錯誤：%1"
constexpr UINT kMessageSessionError = 113;   // "檔案下載錯誤：%1"
constexpr UINT kMessageConnectError = 114;   // "連線至伺服器發生錯誤：%1"
constexpr UINT kMessageDownloadError = 116;  // "檔案下載錯誤：%1"
constexpr UINT kMessageUploadError = 126;    // "檔案上傳錯誤 %1"
constexpr UINT kMessageThreadError = 142;    // "無法建立執行緒 %1"
// The time-left line while the worker waits to try again:
// "連線中斷，%1後重試 (第 %2 次，共 %3 次)".
constexpr UINT kRetryCountdownText = 144;

// The check of the publisher's signed list: the status while it runs, the
// message ("套件簽章檢查失敗：\n%1") and its reasons.
constexpr UINT kStatusCheckingSignature = 145;
constexpr UINT kMessageSignatureCheck = 146;
constexpr UINT kReasonListMissing = 147;
constexpr UINT kReasonSignatureInvalid = 148;  // or the key not trusted
constexpr UINT kReasonListExpired = 149;
constexpr UINT kReasonListOlder = 150;
constexpr UINT kReasonNotListed = 151;
constexpr UINT kReasonContentMismatch = 152;
constexpr UINT kReasonUnusableKeys = 153;   // %1: the key file or folder
constexpr UINT kReasonStateUnusable = 154;  // %1: the state file

}  // namespace tarvel::transfer
