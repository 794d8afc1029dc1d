#include "app/server_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tarvel::app {
namespace {
std::string_view Trim(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

bool ParseYesNo(std::string_view text, bool& value) {
    const std::string word = Lower(text);
    if (word == "yes" || word == "true" || word == "on" || word == "1") {
        value = true;
        return true;
    }
    if (word == "no" || word == "false" || word == "off" || word == "0") {
        value = false;
        return true;
    }
    return false;
}

bool ParsePort(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}
}  // namespace

SettingsReadResult ParseServerSettings(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

    SettingsReadResult result;
    bool inServerSection = false;
    bool portValid = true;
    bool tlsValid = true;
    while (!text.empty()) {
        const auto lineEnd = text.find('\n');
        const std::string_view line = Trim(text.substr(0, lineEnd));
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);

        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            inServerSection = close != std::string_view::npos && Lower(Trim(line.substr(1, close - 1))) == "server";
            continue;
        }
        const auto equals = line.find('=');
        if (!inServerSection || equals == std::string_view::npos) continue;
        const std::string key = Lower(Trim(line.substr(0, equals)));
        const std::string_view value = Unquote(Trim(line.substr(equals + 1)));
        ServerSettings& settings = result.settings;
        if (key == "host") {
            if (!value.empty()) settings.host = value;
        } else if (key == "port") {
            portValid = ParsePort(value, settings.port);
        } else if (key == "account") {
            if (!value.empty()) settings.account = value;
        } else if (key == "password") {
            settings.password = value;
        } else if (key == "tls") {
            tlsValid = ParseYesNo(value, settings.tls);
        }
    }
    if (!portValid) {
        result.problem = SettingsProblem::invalidPort;
    } else if (!tlsValid) {
        result.problem = SettingsProblem::invalidTls;
    } else if (result.settings.password.empty()) {
        result.problem = SettingsProblem::passwordMissing;
    }
    return result;
}

SettingsReadResult ReadServerSettings(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::error_code error;
    if (!stream || std::filesystem::is_directory(file, error)) {
        SettingsReadResult result;
        result.problem = SettingsProblem::fileUnreadable;
        return result;
    }
    std::ostringstream content;
    content << stream.rdbuf();
    if (stream.bad()) {
        SettingsReadResult result;
        result.problem = SettingsProblem::fileUnreadable;
        return result;
    }
    return ParseServerSettings(content.str());
}
}  // namespace tarvel::app
