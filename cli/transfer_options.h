// The command line of ftp-transfer:
//
//   ftp-transfer [--upload] --host HOST [--port N] [--user NAME]
//                [--password-env VAR | --password-file FILE]
//                --remote PATH --local PATH [--ascii] [--active] [--no-ask]
//                [--preconfig] [--proxy LIST] [--rate-cap BYTES_PER_MS]
//                [--resume OFFSET] [--connect-wait MS] [--unattended]
//                [--tls [--ca-file FILE]] [--retries N] [--stall SECONDS]
//                [--connections N] [--continue] [--verify-with KEYS] [--verbose]
//
// --verbose prints the FTP dialogue on standard error as it happens, in the
// usual client style ("> USER name", "< 331 ...", "* ..." for what happens
// to the connections), the password always masked; the progress line is
// left out then.
//
// --verify-with KEYS (a minisign public key file, or a folder of them)
// checks a download against the publisher's signed list beside it
// (SHA256SUMS and SHA256SUMS.minisig): only the exact bytes listed in a
// list signed by one of those keys, unexpired and no older than one already
// accepted, replace the local file. Without it nothing more is fetched.
//
// --retries N tries a transfer that lost its connection up to N more times
// in a row without progress, resuming a download where it stopped (0, the
// default: one attempt). --stall SECONDS counts that long without a byte as
// a lost connection (default 60; 0: only the receive time-out).
//
// --connections N lets a download fetch its byte ranges over up to N
// connections at once (1 to kMostConnections; 1, the default: one
// connection). --continue continues a partial download that an earlier run
// left beside the local file, if it is of the same remote file; a download
// only.
//
// --tls speaks FTP over TLS (AUTH TLS), checking the server's certificate
// against the system's trusted CAs (OpenSSL's default bundle file and
// certificate folder, or the folder SSL_CERT_DIR names). --ca-file FILE
// names a PEM file whose CAs are then the only ones trusted: neither the
// system's bundle nor any certificate folder is consulted. It overrides an
// SSL_CERT_FILE environment variable, which does the same without the
// option; a FILE that cannot be read or holds no certificate ends the
// connect with 12157.
//
// --unattended answers the dialog's message boxes itself (OK, and No to a
// replace question) and prints their texts on standard error, for scripts
// and benchmarks where nobody could click. Nothing is shown then, so the
// dialog runs on Qt's offscreen platform unless QT_QPA_PLATFORM names one:
// no display is needed.
//
// The password is never taken from the command line itself: only from the
// named environment variable or the first line of the named file.
#pragma once

#include <optional>
#include <span>
#include <string>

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
    bool help = false;
};

// Parses the arguments after the program name. No value: a usage error,
// described in `error`.
std::optional<TransferOptions> ParseTransferOptions(std::span<const std::string> args, std::string& error);

extern const char* const kTransferUsage;

}  // namespace tarvel::cli
