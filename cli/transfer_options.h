// The command line of ftp-transfer, as curl and wget users know it:
//
//   ftp-transfer [OPTIONS] -o FILE URL        ftp-transfer [OPTIONS] -O URL
//   ftp-transfer [OPTIONS] --upload FILE URL  ftp-transfer [OPTIONS] -T FILE URL
//   ftp-transfer [OPTIONS] [--upload] --host HOST --remote PATH --local PATH
//
// URL is ftp://[user@]host[:port]/path (FTP, or explicit TLS with --tls) or
// ftps://[user@]host[:port]/path (implicit TLS, port 990 unless given);
// cli/ftp_url.h reads it. The long options name the same parts one by one;
// a URL and --host, --port or --remote together is a usage error.
// kTransferHelp (transfer_usage.cpp) says what each option does.
//
// The password is never an option of its own: it comes from the environment
// variable --password-env names, the first line of the --password-file, the
// URL (used, with a warning: others on the machine can read a command line),
// or with --netrc / --netrc-file from the netrc entry of the host, in that
// order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/win_types.h"

namespace tarvel::cli {

constexpr DWORD kDefaultStallSeconds = 60;
// The most --stall takes: its milliseconds still fit a DWORD.
constexpr DWORD kMostStallSeconds = 4000000;
constexpr DWORD kDefaultConnections = 1;
constexpr DWORD kMostConnections = 16;

struct TransferOptions {
    bool upload = false;
    std::string host;
    WORD port = 21;
    std::string user;
    std::string password;
    std::string remotePath;
    std::string localPath;
    bool ascii = false;
    bool active = false;
    bool noAsk = false;
    bool preconfig = false;
    std::optional<std::string> proxy;
    double rateCap = 0.0;
    DWORD resumeOffset = 0;
    std::optional<DWORD> connectWaitMs;
    bool unattended = false;
    bool verbose = false;
    bool tls = false;
    std::optional<std::string> caFile;
    std::optional<std::string> verifyWith;
    DWORD retries = 0;
    DWORD stallSeconds = kDefaultStallSeconds;
    DWORD connections = kDefaultConnections;
    bool continueDownload = false;
    bool implicitTls = false;  // ftps://: TLS from the connect
    bool quiet = false;        // errors only: no progress line, no summary
    bool help = false;
    bool version = false;
    // Warnings about the command line itself (a password in the URL), for
    // the program to print before it runs.
    std::vector<std::string> warnings;
};

// Parses the arguments after the program name. No value: a usage error,
// described in `error`.
std::optional<TransferOptions> ParseTransferOptions(std::span<const std::string> args, std::string& error);

// Whether the arguments ask for --unattended, read from the options alone:
// nothing is read from the environment or from files (a password file may be
// a pipe that gives its line once).
bool AsksForUnattendedRun(std::span<const std::string> args);

// Every option the parser takes, long and short, for the help's test.
std::vector<std::string_view> TransferOptionNames();

// The one-screen synopsis printed with a usage error, and the whole --help.
extern const char* const kTransferUsage;
extern const char* const kTransferHelp;

}  // namespace tarvel::cli
