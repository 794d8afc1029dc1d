/*
 * Turns a SettingsProblem and the SettingsLocation where it was met into the text the user reads,
 * and builds the separate warning for a password file others can read. Each message names the
 * file, or for fileNotFound lists every searched place; only the not-found, unreadable and
 * missing-password cases add kHowToFix. Both chmod suggestions pass the path through ShellQuoted
 * before putting it into the command.
 */
#include "app/settings_message.h"

#include "platform/kernel/owner_only.h"

namespace tarvel::app {
namespace {
constexpr const char* kHowToFix =
    "請在設定檔的 [server] 段落填入 FTP 伺服器的密碼，例如：\n"
    "[server]\n"
    "password = 您的密碼";

// One line per searched path, each indented four spaces and ending in a newline; two paths give
// two lines, and an empty search gives an empty string.
std::string SearchedPlaces(const SettingsLocation& location) {
    std::string places;
    for (const auto& path : location.searched) places += "    " + path.string() + "\n";
    return places;
}
}  // namespace

std::string DescribeSettingsProblem(SettingsProblem problem, const SettingsLocation& location) {
    const std::string file = location.file.string();
    switch (problem) {
    case SettingsProblem::none: return {};
    case SettingsProblem::fileNotFound:
        return "找不到下載工具的設定檔，無法登入 FTP 伺服器。\n已尋找：\n" + SearchedPlaces(location) + "\n" +
               kHowToFix;
    case SettingsProblem::fileUnreadable:
        return "無法讀取下載工具的設定檔，無法登入 FTP 伺服器：\n    " + file + "\n\n" + kHowToFix;
    case SettingsProblem::passwordMissing:
        return "設定檔中沒有 FTP 伺服器的密碼，無法登入：\n    " + file + "\n\n" + kHowToFix;
    case SettingsProblem::invalidPort: return "設定檔中的連接埠 (port) 無效，應為 1 到 65535 之間的數字：\n    " + file;
    case SettingsProblem::invalidTls:
        return "設定檔中的加密連線 (tls) 設定無效，應為 yes、no 或 implicit：\n    " + file;
    case SettingsProblem::invalidVerify: return "設定檔中的簽章檢查 (verify) 設定無效，應為 yes 或 no：\n    " + file;
    // No kHowToFix here: the advice is the chmod go-w command instead.
    case SettingsProblem::writableByOthers:
        return "設定檔可被其他使用者修改，為了安全不予採用：\n    " + file +
               "\n\n請確認內容無誤後，執行以下指令只讓自己可以修改：\n    chmod go-w " + tarvel::ShellQuoted(file);
    case SettingsProblem::invalidRetries:
        // The upper bound comes from kMostRetries, so the text follows that constant.
        return "設定檔中的重試次數 (retries) 無效，應為 0 到 " + std::to_string(kMostRetries) + " 之間的數字：\n    " +
               file;
    case SettingsProblem::invalidConnections:
        return "設定檔中的連線數 (connections) 無效，應為 1 到 " + std::to_string(kMostConnections) +
               " 之間的數字：\n    " + file;
    }
    // Reached only for a value that matches none of the cases; like none, it yields an empty
    // message.
    return {};
}

std::string DescribePasswordExposure(const SettingsLocation& location) {
    const std::string file = location.file.string();
    return "設定檔中的 FTP 密碼可被其他使用者讀取：\n    " + file +
           "\n\n建議執行以下指令，只讓自己可以讀取：\n    chmod 600 " + tarvel::ShellQuoted(file);
}
}  // namespace tarvel::app
