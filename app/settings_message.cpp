#include "app/settings_message.h"

namespace tarvel::app {
namespace {
constexpr const char* kHowToFix =
    "請在設定檔的 [server] 段落填入 FTP 伺服器的密碼，例如：\n"
    "[server]\n"
    "password = 您的密碼";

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
    case SettingsProblem::invalidTls: return "設定檔中的加密連線 (tls) 設定無效，應為 yes 或 no：\n    " + file;
    case SettingsProblem::invalidRetries:
        return "設定檔中的重試次數 (retries) 無效，應為 0 到 " + std::to_string(kMostRetries) + " 之間的數字：\n    " +
               file;
    }
    return {};
}
}  // namespace tarvel::app
