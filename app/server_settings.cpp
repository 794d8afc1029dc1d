/*
 * Parses the settings text one line at a time, tracking whether the current line is inside
 * [server]. Each known key writes into result.settings, and the checked keys also set a validity
 * flag. After the last line, the first failed flag, in a fixed order, becomes the one problem
 * reported. A missing password is checked last.
 */
#include "app/server_settings.h"

#include "inet/ascii.h"

namespace tarvel::app {
namespace {
using inet::LowercaseAscii;
using inet::TrimBlanks;

// Strips only a matching pair: "\"abc" stays as it is, and quotes inside are kept.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// Case-insensitive. On any other word, value is left unchanged and false is returned.
bool ParseYesNo(std::string_view text, bool& value) {
    const std::string word = LowercaseAscii(text);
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

// yes or no, or implicit: TLS from the first byte.
bool ParseTls(std::string_view text, ServerSettings& settings) {
    // For "yes" or "no", implicitTls ends false; for an invalid word, tls keeps its previous
    // value.
    settings.implicitTls = LowercaseAscii(text) == "implicit";
    if (settings.implicitTls) {
        settings.tls = true;
        return true;
    }
    return ParseYesNo(text, settings.tls);
}

// Decimal digits only (up to three, so leading zeros are allowed) making a
// number from `least` to `most`.
bool ParseCount(std::string_view text, unsigned least, unsigned most, unsigned& count) {
    // At most three digits keeps the value within 999, so it cannot overflow. "007" gives 7;
    // "1000" and "" fail.
    if (text.empty() || text.size() > 3) return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < least || value > most) return false;
    count = value;
    return true;
}

// On failure, port keeps its previous value.
bool ParsePort(std::string_view text, std::uint16_t& port) {
    const std::optional<std::uint16_t> value = inet::ParsePort(text);
    if (!value) return false;
    port = *value;
    return true;
}
}  // namespace

SettingsReadResult ParseServerSettings(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Strips a UTF-8 byte order mark, so a first line starting with '[' is still seen as a
    // section.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

    SettingsReadResult result;
    bool inServerSection = false;
    // The flags start true, so missing keys keep their defaults. Each repeat overwrites its flag,
    // so "port = x" followed by "port = 21" is valid.
    bool portValid = true;
    bool tlsValid = true;
    bool retriesValid = true;
    bool connectionsValid = true;
    bool verifyValid = true;
    while (!text.empty()) {
        const auto lineEnd = text.find('\n');
        const std::string_view line = TrimBlanks(text.substr(0, lineEnd));
        // A last line without '\n' is consumed whole, which ends the loop.
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);

        // Only whole lines are comments: "host = a # b" gives the value "a # b".
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // "[ Server ]" matches. A '[' line without ']' ends the section.
            inServerSection =
                close != std::string_view::npos && LowercaseAscii(TrimBlanks(line.substr(1, close - 1))) == "server";
            continue;
        }
        const auto equals = line.find('=');
        if (!inServerSection || equals == std::string_view::npos) continue;
        const std::string key = LowercaseAscii(TrimBlanks(line.substr(0, equals)));
        const std::string_view value = Unquote(TrimBlanks(line.substr(equals + 1)));
        ServerSettings& settings = result.settings;
        if (key == "host") {
            // An empty host or account keeps the built-in value.
            if (!value.empty()) settings.host = value;
        } else if (key == "port") {
            portValid = ParsePort(value, settings.port);
        } else if (key == "account") {
            if (!value.empty()) settings.account = value;
        } else if (key == "password") {
            // An empty value clears an earlier password, which leads to passwordMissing.
            settings.password = value;
        } else if (key == "tls") {
            tlsValid = ParseTls(value, settings);
        } else if (key == "retries") {
            retriesValid = ParseCount(value, 0, kMostRetries, settings.retries);
        } else if (key == "connections") {
            connectionsValid = ParseCount(value, 1, kMostConnections, settings.connections);
        } else if (key == "verify") {
            verifyValid = ParseYesNo(value, settings.verify);
        } else if (key == "trusted_keys") {
            settings.trustedKeys = value;
        }
    }
    // Only one problem is reported: a bad port and a bad tls together give invalidPort.
    if (!portValid) {
        result.problem = SettingsProblem::invalidPort;
    } else if (!tlsValid) {
        result.problem = SettingsProblem::invalidTls;
    } else if (!retriesValid) {
        result.problem = SettingsProblem::invalidRetries;
    } else if (!connectionsValid) {
        result.problem = SettingsProblem::invalidConnections;
    } else if (!verifyValid) {
        result.problem = SettingsProblem::invalidVerify;
    } else if (result.settings.password.empty()) {
        result.problem = SettingsProblem::passwordMissing;
    }
    return result;
}
}  // namespace tarvel::app
