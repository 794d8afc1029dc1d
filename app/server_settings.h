// Reading the package server's settings: an INI file whose [server] section
// may give host, port, account and password. Host, port and account default
// to the built-in server; the password has no default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/built_in_server.h"

namespace tarvel::app {
constexpr unsigned kDefaultRetries = 5;
constexpr unsigned kMostRetries = 100;

struct ServerSettings {
    std::string host = kBuiltInServerHost;
    std::uint16_t port = kBuiltInServerPort;
    std::string account = kBuiltInServerAccount;
    std::string password;  // empty when the file gives none
    bool tls = false;      // FTP over TLS ("tls = yes"); plain FTP when absent
    // Attempts after one that lost its connection without getting further;
    // "retries = 0" turns trying again off.
    unsigned retries = kDefaultRetries;
};

enum class SettingsProblem {
    none,
    fileNotFound,     // no settings file in any of the places searched
    fileUnreadable,   // the file exists (or was named) but cannot be read
    passwordMissing,  // read, but no non-empty password in [server]
    invalidPort,      // read, but the port is not a number from 1 to 65535
    invalidTls,       // read, but tls is neither yes nor no
    invalidRetries,   // read, but retries is not a number from 0 to kMostRetries
};

struct SettingsReadResult {
    ServerSettings settings;
    SettingsProblem problem = SettingsProblem::none;
};

// Parses the text of a settings file. Lines are "key = value"; "[name]"
// starts a section; lines starting with '#' or ';' are comments. Keys are
// case-insensitive, the last of repeated keys wins, unknown keys and other
// sections are ignored. A value may be enclosed in double quotes. tls takes
// yes or no (also true/false, on/off, 1/0), in any case; retries a decimal
// number from 0 to kMostRetries.
SettingsReadResult ParseServerSettings(std::string_view text);

// Reads and parses a settings file.
SettingsReadResult ReadServerSettings(const std::filesystem::path& file);
}  // namespace tarvel::app
