// Reading the package server's settings: an INI file whose [server] section
// may give host, port, account and password, whether to use TLS, how often
// to try again, how many connections a download may use, and the keys the
// publisher's signed list is checked with.
// Host, port and account default to the built-in server; the password has no
// default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/built_in_server.h"

namespace tarvel::app {
constexpr unsigned kDefaultRetries = 5;
constexpr unsigned kMostRetries = 100;
constexpr unsigned kDefaultConnections = 4;
constexpr unsigned kMostConnections = 16;

struct ServerSettings {
    std::string host = kBuiltInServerHost;
    std::uint16_t port = kBuiltInServerPort;
    std::string account = kBuiltInServerAccount;
    std::string password;  // empty when the file gives none
    bool tls = true;       // FTP over TLS; plain FTP only with "tls = no"
    // "tls = implicit": TLS from the first byte (implicit FTPS, whose servers
    // usually listen on port 990; the port stays what the file gives), no
    // AUTH TLS; tls is true with it.
    bool implicitTls = false;
    // Attempts after one that lost its connection without getting further;
    // "retries = 0" turns trying again off.
    unsigned retries = kDefaultRetries;
    // How many connections a download may fetch its byte ranges over at
    // once, 1 to kMostConnections; 1: one connection.
    unsigned connections = kDefaultConnections;
    // The package is checked against the publisher's signed list unless
    // "verify = no".
    bool verify = true;
    // A minisign public key file or a folder of them, as written in the file;
    // empty: the installed folder (see TrustedKeysFor).
    std::string trustedKeys;
};

enum class SettingsProblem {
    none,
    fileNotFound,     // no settings file in any of the places searched
    fileUnreadable,   // the file exists (or was named) but cannot be read
    passwordMissing,  // read, but no non-empty password in [server]
    invalidPort,      // read, but the port is not a number from 1 to 65535
    invalidTls,       // read, but tls is neither yes, no nor implicit
    invalidRetries,   // read, but retries is not a number from 0 to kMostRetries
    invalidVerify,    // read, but verify is neither yes nor no
    // Not used: a user other than its owner could change it (group or
    // others may write it, or it belongs to another user than the reader
    // and the system), and so point the tool at their own server.
    writableByOthers,
    // Read, but connections is not a number from 1 to kMostConnections.
    invalidConnections,
};

struct SettingsReadResult {
    ServerSettings settings;
    SettingsProblem problem = SettingsProblem::none;
    // The reader's own file gives a password that group or others may read;
    // the tool warns, and goes on.
    bool passwordReadableByOthers = false;
};

// Parses the text of a settings file. Lines are "key = value"; "[name]"
// starts a section; lines starting with '#' or ';' are comments. Keys are
// case-insensitive, the last of repeated keys wins, unknown keys and other
// sections are ignored. A value may be enclosed in double quotes. tls and
// verify take yes or no (also true/false, on/off, 1/0), in any case, tls
// implicit too; retries
// a decimal number from 0 to kMostRetries; connections one from 1 to
// kMostConnections.
SettingsReadResult ParseServerSettings(std::string_view text);

// Reads and parses a settings file, after checking who may change it and,
// when it gives a password, who may read it (see SettingsReadResult).
SettingsReadResult ReadServerSettings(const std::filesystem::path& file);

// The keys to check the package with, as the transfer takes them: empty when
// verify is off; the installed folder when the file names none; a relative
// name taken from the settings file's folder.
std::filesystem::path TrustedKeysFor(const ServerSettings& settings, const std::filesystem::path& settingsFile);

// The installed folder of the publisher's public keys.
std::filesystem::path InstalledTrustedKeysFolder();
}  // namespace tarvel::app
