/*
 * Maps error codes to their constant names and short descriptions through one constant table kept
 * sorted by code. A compile-time check rejects any table whose codes are out of order or repeated,
 * which is what lets FindErrorText use a binary search; ErrorDescription and every caller of
 * ErrorTexts read that same table. A code missing from the table yields null or an empty view,
 * never a fallback text.
 */
#include "inet/error_text.h"

#include <algorithm>
#include <array>

#include "inet/inet.h"

namespace tarvel::inet {
namespace {

// The system's "internal error" code, which the transfer reports for an
// unexpected exception; win_types.h has no name for it.
constexpr DWORD kInternalError = 1359;

// Entries must stay in strictly ascending order of code, since the look-up relies on it: a new
// code goes where its number falls, and the static_assert below stops the build otherwise. Two
// entries may share a description but never a code. The array's element type and size are deduced
// from the initialisers, so adding a row needs no other change.
constexpr std::array kErrorTexts = {
    // System codes (winerror.h numbers): the local disk, arguments, memory.
    ErrorText{ERROR_INVALID_FUNCTION, "ERROR_INVALID_FUNCTION", "不正確的函式"},
    ErrorText{ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", "找不到檔案"},
    ErrorText{ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", "找不到路徑"},
    ErrorText{ERROR_TOO_MANY_OPEN_FILES, "ERROR_TOO_MANY_OPEN_FILES", "開啟的檔案過多"},
    ErrorText{ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", "存取被拒"},
    ErrorText{ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", "控制代碼無效"},
    ErrorText{ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", "記憶體不足"},
    ErrorText{ERROR_OUTOFMEMORY, "ERROR_OUTOFMEMORY", "記憶體不足"},
    ErrorText{ERROR_NOT_SAME_DEVICE, "ERROR_NOT_SAME_DEVICE", "不在同一個磁碟上"},
    ErrorText{ERROR_NO_MORE_FILES, "ERROR_NO_MORE_FILES", "沒有符合的檔案"},
    ErrorText{ERROR_WRITE_PROTECT, "ERROR_WRITE_PROTECT", "磁碟唯讀，無法寫入"},
    ErrorText{ERROR_NOT_READY, "ERROR_NOT_READY", "裝置尚未就緒"},
    ErrorText{ERROR_SEEK, "ERROR_SEEK", "無法在檔案中定位"},
    ErrorText{ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT", "寫入檔案失敗"},
    ErrorText{ERROR_READ_FAULT, "ERROR_READ_FAULT", "讀取檔案失敗"},
    ErrorText{ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", "檔案正由其他程式使用"},
    ErrorText{ERROR_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION", "檔案已被鎖定"},
    ErrorText{ERROR_HANDLE_EOF, "ERROR_HANDLE_EOF", "已到檔案結尾"},
    ErrorText{ERROR_HANDLE_DISK_FULL, "ERROR_HANDLE_DISK_FULL", "磁碟已滿"},
    ErrorText{ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED", "不支援此操作"},
    ErrorText{ERROR_FILE_EXISTS, "ERROR_FILE_EXISTS", "檔案已存在"},
    ErrorText{ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER", "參數不正確"},
    ErrorText{ERROR_BROKEN_PIPE, "ERROR_BROKEN_PIPE", "管道已關閉"},
    ErrorText{ERROR_DISK_FULL, "ERROR_DISK_FULL", "磁碟空間不足"},
    ErrorText{ERROR_INSUFFICIENT_BUFFER, "ERROR_INSUFFICIENT_BUFFER", "緩衝區太小"},
    ErrorText{ERROR_INVALID_NAME, "ERROR_INVALID_NAME", "名稱無效"},
    ErrorText{ERROR_MOD_NOT_FOUND, "ERROR_MOD_NOT_FOUND", "找不到模組"},
    ErrorText{ERROR_PROC_NOT_FOUND, "ERROR_PROC_NOT_FOUND", "找不到函式"},
    ErrorText{ERROR_NEGATIVE_SEEK, "ERROR_NEGATIVE_SEEK", "檔案位置超出範圍"},
    ErrorText{ERROR_DIR_NOT_EMPTY, "ERROR_DIR_NOT_EMPTY", "資料夾不是空的"},
    ErrorText{ERROR_BUSY, "ERROR_BUSY", "資源忙碌中"},
    ErrorText{ERROR_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS", "已有同名的項目"},
    ErrorText{ERROR_FILENAME_EXCED_RANGE, "ERROR_FILENAME_EXCED_RANGE", "檔名或路徑太長"},
    ErrorText{ERROR_FILE_TOO_LARGE, "ERROR_FILE_TOO_LARGE", "檔案太大"},
    ErrorText{ERROR_DIRECTORY, "ERROR_DIRECTORY", "資料夾名稱無效"},
    ErrorText{ERROR_IO_DEVICE, "ERROR_IO_DEVICE", "裝置存取錯誤"},
    ErrorText{kInternalError, "ERROR_INTERNAL_ERROR", "程式內部錯誤"},
    ErrorText{ERROR_TIMEOUT, "ERROR_TIMEOUT", "作業逾時"},
    ErrorText{ERROR_CANT_RESOLVE_FILENAME, "ERROR_CANT_RESOLVE_FILENAME", "無法解析檔案名稱"},
    // This library's codes (inet.h).
    ErrorText{ERROR_INTERNET_OUT_OF_HANDLES, "ERROR_INTERNET_OUT_OF_HANDLES", "控制代碼已用盡"},
    ErrorText{ERROR_INTERNET_TIMEOUT, "ERROR_INTERNET_TIMEOUT", "等候伺服器回應逾時"},
    ErrorText{ERROR_INTERNET_EXTENDED_ERROR, "ERROR_INTERNET_EXTENDED_ERROR", "伺服器回報錯誤"},
    ErrorText{ERROR_INTERNET_INTERNAL_ERROR, "ERROR_INTERNET_INTERNAL_ERROR", "程式內部錯誤"},
    ErrorText{ERROR_INTERNET_INVALID_URL, "ERROR_INTERNET_INVALID_URL", "網址無效"},
    ErrorText{ERROR_INTERNET_UNRECOGNIZED_SCHEME, "ERROR_INTERNET_UNRECOGNIZED_SCHEME", "不支援的網址類型"},
    ErrorText{ERROR_INTERNET_NAME_NOT_RESOLVED, "ERROR_INTERNET_NAME_NOT_RESOLVED", "找不到伺服器名稱"},
    ErrorText{ERROR_INTERNET_PROTOCOL_NOT_FOUND, "ERROR_INTERNET_PROTOCOL_NOT_FOUND", "找不到所需的通訊協定"},
    ErrorText{ERROR_INTERNET_INVALID_OPTION, "ERROR_INTERNET_INVALID_OPTION", "選項無效"},
    ErrorText{ERROR_INTERNET_SHUTDOWN, "ERROR_INTERNET_SHUTDOWN", "網路功能已關閉"},
    ErrorText{ERROR_INTERNET_INCORRECT_USER_NAME, "ERROR_INTERNET_INCORRECT_USER_NAME", "使用者名稱錯誤"},
    ErrorText{ERROR_INTERNET_INCORRECT_PASSWORD, "ERROR_INTERNET_INCORRECT_PASSWORD", "密碼錯誤"},
    ErrorText{ERROR_INTERNET_LOGIN_FAILURE, "ERROR_INTERNET_LOGIN_FAILURE", "登入失敗"},
    ErrorText{ERROR_INTERNET_INVALID_OPERATION, "ERROR_INTERNET_INVALID_OPERATION", "不允許的操作"},
    ErrorText{ERROR_INTERNET_OPERATION_CANCELLED, "ERROR_INTERNET_OPERATION_CANCELLED", "操作已取消"},
    ErrorText{ERROR_INTERNET_INCORRECT_HANDLE_TYPE, "ERROR_INTERNET_INCORRECT_HANDLE_TYPE", "控制代碼類型不符"},
    ErrorText{ERROR_INTERNET_INCORRECT_HANDLE_STATE, "ERROR_INTERNET_INCORRECT_HANDLE_STATE", "控制代碼狀態不符"},
    ErrorText{ERROR_INTERNET_CANNOT_CONNECT, "ERROR_INTERNET_CANNOT_CONNECT", "無法連線至伺服器"},
    ErrorText{ERROR_INTERNET_CONNECTION_ABORTED, "ERROR_INTERNET_CONNECTION_ABORTED", "連線已中斷"},
    ErrorText{ERROR_INTERNET_CONNECTION_RESET, "ERROR_INTERNET_CONNECTION_RESET", "連線已被重設"},
    ErrorText{ERROR_INTERNET_SEC_CERT_DATE_INVALID, "ERROR_INTERNET_SEC_CERT_DATE_INVALID",
              "伺服器憑證已過期或尚未生效"},
    ErrorText{ERROR_INTERNET_SEC_CERT_CN_INVALID, "ERROR_INTERNET_SEC_CERT_CN_INVALID", "伺服器憑證的名稱不符"},
    ErrorText{ERROR_INTERNET_INVALID_CA, "ERROR_INTERNET_INVALID_CA", "伺服器憑證不受信任"},
    ErrorText{ERROR_FTP_TRANSFER_IN_PROGRESS, "ERROR_FTP_TRANSFER_IN_PROGRESS", "另一項傳輸正在進行"},
    ErrorText{ERROR_FTP_DROPPED, "ERROR_FTP_DROPPED", "控制連線已中斷"},
    ErrorText{ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "ERROR_INTERNET_SECURITY_CHANNEL_ERROR", "無法建立加密連線"},
};

// Checks at compile time that each neighbouring pair rises strictly: adjacent_find looks for the
// first pair whose left code is greater than or equal to the right one, so a duplicate such as 5
// then 5 fails as surely as a swap such as 6 then 5.
constexpr bool StrictlyAscending() {
    return std::adjacent_find(kErrorTexts.begin(), kErrorTexts.end(), [](const ErrorText& a, const ErrorText& b) {
               return a.code >= b.code;
           }) == kErrorTexts.end();
}
static_assert(StrictlyAscending(), "the look-up searches the codes in ascending order, each once");

}  // namespace

// The span views the static array itself, so it stays valid for the whole program and shows the
// entries in table order.
std::span<const ErrorText> ErrorTexts() { return kErrorTexts; }

// Binary search: lower_bound with the code-only comparison returns the first entry whose code is
// not below `code`; if the table held only codes 10 and 20, a search for 15 would land on 20 and a
// search for 25 on end().
const ErrorText* FindErrorText(DWORD code) {
    const auto* const found =
        std::lower_bound(kErrorTexts.begin(), kErrorTexts.end(), code,
                         [](const ErrorText& entry, DWORD wanted) { return entry.code < wanted; });
    // The entry found is a match only when its code equals `code`; landing on end() or on a larger
    // code means the code is absent, so both 15 and 25 in that example give null.
    return found != kErrorTexts.end() && found->code == code ? &*found : nullptr;
}

// An unknown code gives an empty view, so a caller tests empty() before adding a description to
// its message.
std::string_view ErrorDescription(DWORD code) {
    const ErrorText* const entry = FindErrorText(code);
    return entry != nullptr ? entry->description : std::string_view();
}

}  // namespace tarvel::inet
