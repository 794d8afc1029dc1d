/*
 * Turns the program's arguments into TransferOptions in two passes. TakeArgument reads one
 * argument at a time into CommandLine, setting flags directly and keeping the other values raw.
 * ParseTransferOptions then assembles them with TakeTarget, TakeLocal, CheckCombinations and
 * TakePassword, in that order, and adds warnings. --help and --version stop the first pass and
 * skip the second. AsksForUnattendedRun runs only the first pass, to spot --unattended on its own,
 * and TransferOptionNames lists every name the first pass knows.
 */
#include "cli/transfer_options.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/ftp_url.h"
#include "cli/netrc.h"

namespace tarvel::cli {
namespace {
constexpr DWORD kMostRetries = 1000;

// The options that take no value: each sets its field.
struct FlagOption {
    std::string_view longName;
    // An empty shortName never matches, since IsOption only passes arguments of two characters or
    // more.
    std::string_view shortName;  // empty: none
    // A pointer to member, so one loop in TakeArgument can set whichever bool the matched option
    // names.
    bool TransferOptions::*field;
};
// Also read by TransferOptionNames, so a flag added here is both parsed and listed.
constexpr FlagOption kFlagOptions[] = {
    {"--ascii", "", &TransferOptions::ascii},
    {"--active", "", &TransferOptions::active},
    {"--no-ask", "", &TransferOptions::noAsk},
    {"--preconfig", "", &TransferOptions::preconfig},
    {"--unattended", "", &TransferOptions::unattended},
    {"--verbose", "-v", &TransferOptions::verbose},
    {"--continue", "", &TransferOptions::continueDownload},
    {"--tls", "", &TransferOptions::tls},
    {"--quiet", "-q", &TransferOptions::quiet},
};

// The options that take a value, as the parser names them.
constexpr std::string_view kValueOptions[] = {
    "--host",         "--port",
    "--user",         "--remote",
    "--local",        "-o",
    "--output",       "--proxy",
    "--ca-file",      "--resume",
    "--connect-wait", "--rate-cap",
    "--password-env", "--password-file",
    "--verify-with",  "--retries",
    "--stall",        "--connections",
    "--netrc-file",   "-T",
    "--upload-file",
};

// from_chars into unsigned long long takes digits only, with no sign, space or base prefix, and
// must use the whole text; the result is then held to max. For WORD with max 65535, "65535"
// passes; "65536", "-1", " 21" and "21x" fail; "021" gives 21.
template <typename T>
bool ParseUnsigned(const std::string& text, T max, T& value) {
    unsigned long long parsed = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || ec != std::errc() || ptr != end || parsed > max) return false;
    value = static_cast<T>(parsed);
    return true;
}

// A finite number, 0 or more (0: no cap).
bool ParseRate(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value) && value >= 0.0;
}

// Only the first line is the password, up to its newline. A trailing carriage return from a CRLF
// file goes too, so "pw\r\nrest" gives "pw". An empty first line still succeeds, with an empty
// password.
bool ReadPasswordFile(const std::string& path, std::string& password) {
    std::ifstream in(path, std::ios::binary);
    // A file with no line at all (or a pipe read once already) gives no password.
    if (!in || !std::getline(in, password)) return false;
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

bool IsOption(const std::string& argument) { return argument.size() > 1 && argument.front() == '-'; }

// What the command line said, before the parts are put together.
struct CommandLine {
    TransferOptions options;
    std::vector<std::string> operands;  // the URL, and the file of --upload FILE URL
    bool optionsEnded = false;          // after "--" every argument is an operand
    // The optionals tell a value never given apart from an empty one, which SetOnce and TakeTarget
    // rely on.
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::optional<std::string> user;
    std::optional<std::string> remote;
    std::optional<std::string> local;  // --local, -o, --output
    std::optional<std::string> uploadFile;
    bool remoteName = false;  // -O
    std::optional<std::string> passwordEnv;
    std::optional<std::string> passwordFile;
    bool netrc = false;
    std::optional<std::string> netrcFile;
};

// Sets `slot` to `value`, refusing a second value for the same thing.
bool SetOnce(std::optional<std::string>& slot, const std::string& value, const std::string& name, std::string& error) {
    // --host a --host b fails at the second, even when both values are equal.
    if (slot) {
        error = "more than one " + name + " given";
        return false;
    }
    slot = value;
    return true;
}

// Stores one option's value, already split from its name by TakeArgument. Each name in
// kValueOptions has a branch here, and numbers are checked at once so that the error names the
// option.
bool TakeValue(CommandLine& line, const std::string& name, const std::string& value, std::string& error) {
    TransferOptions& options = line.options;
    if (name == "--host") return SetOnce(line.host, value, "--host", error);
    if (name == "--port") return SetOnce(line.port, value, "--port", error);
    if (name == "--user") {
        // curl's --user takes "name:password"; here the password would go out as part of the name.
        if (value.find(':') != std::string::npos) {
            error =
                "--user takes the name alone (a ':' in it is written %3A in a URL); give the password with "
                "--password-env, --password-file or --netrc";
            return false;
        }
        return SetOnce(line.user, value, "--user", error);
    }
    if (name == "--remote") return SetOnce(line.remote, value, "--remote", error);
    if (name == "--local" || name == "-o" || name == "--output") {
        // The three spellings share one slot, so -o a --output b is refused as two local files.
        return SetOnce(line.local, value, "local file (--local, -o, --output)", error);
    }
    if (name == "-T" || name == "--upload-file") {
        options.upload = true;
        return SetOnce(line.uploadFile, value, "file to upload", error);
    }
    // These plain values do not go through SetOnce: given twice, the last one wins.
    if (name == "--proxy") {
        options.proxy = value;
    } else if (name == "--ca-file") {
        options.caFile = value;
    } else if (name == "--verify-with") {
        options.verifyWith = value;
    } else if (name == "--password-env") {
        line.passwordEnv = value;
    } else if (name == "--password-file") {
        line.passwordFile = value;
    } else if (name == "--netrc-file") {
        line.netrcFile = value;
    } else if (name == "--rate-cap") {
        if (!ParseRate(value, options.rateCap)) {
            error = "--rate-cap wants bytes per millisecond as a number of 0 or more, not '" + value + "'";
            return false;
        }
    } else if (name == "--resume") {
        // The whole 32-bit range is allowed here, 0 included.
        if (!ParseUnsigned<DWORD>(value, UINT32_MAX, options.resumeOffset)) {
            error = "--resume wants a byte offset from 0 to 4294967295, not '" + value + "'";
            return false;
        }
    } else if (name == "--connect-wait") {
        DWORD ms = 0;
        // Unlike --resume, 0xFFFFFFFF itself is refused. The value is parsed into a local and
        // assigned only on success.
        if (!ParseUnsigned<DWORD>(value, 0xFFFFFFFEu, ms)) {
            error = "--connect-wait wants milliseconds as a number, not '" + value + "'";
            return false;
        }
        options.connectWaitMs = ms;
    } else if (name == "--retries") {
        if (!ParseUnsigned<DWORD>(value, kMostRetries, options.retries)) {
            error = "--retries wants a number from 0 to " + std::to_string(kMostRetries) + ", not '" + value + "'";
            return false;
        }
    } else if (name == "--connections") {
        // ParseUnsigned allows 0, so 0 is refused separately, which makes the range 1 to
        // kMostConnections.
        if (!ParseUnsigned<DWORD>(value, kMostConnections, options.connections) || options.connections == 0) {
            error =
                "--connections wants a number from 1 to " + std::to_string(kMostConnections) + ", not '" + value + "'";
            return false;
        }
    } else if (name == "--stall") {
        if (!ParseUnsigned<DWORD>(value, kMostStallSeconds, options.stallSeconds)) {
            error = "--stall wants seconds as a number, not '" + value + "'";
            return false;
        }
    }
    return true;
}

// Next goes on with the following argument. Stop means --help or --version, and ends with the
// options as they are. Fail means error has been set.
enum class Step { Next, Stop, Fail };

// One argument (and the value after it, if it takes one).
Step TakeArgument(std::span<const std::string> args, size_t& i, CommandLine& line, std::string& error) {
    // A copy, since a long option's "=value" is cut off it below.
    std::string name = args[i];
    if (line.optionsEnded || !IsOption(name)) {
        line.operands.push_back(name);
        return Step::Next;
    }
    if (name == "--") {
        line.optionsEnded = true;
        return Step::Next;
    }
    std::optional<std::string> inlineValue;
    // Only long options split at '=': "--port=21" becomes "--port" with "21". "-o=x" stays whole
    // and ends up reported as the unknown option '-o'.
    if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
    }
    // Help and version end the walk at once, so later arguments, even wrong ones, are not looked
    // at.
    if (name == "--help" || name == "-h") {
        line.options.help = true;
        return Step::Stop;
    }
    if (name == "--version" || name == "-V") {
        line.options.version = true;
        return Step::Stop;
    }
    // Flags refuse an inline value: "--verbose=1" fails instead of being read as --verbose.
    auto noValue = [&] {
        if (!inlineValue) return true;
        error = "option " + name + " takes no value";
        return false;
    };
    for (const FlagOption& flag : kFlagOptions) {
        if (name != flag.longName && name != flag.shortName) continue;
        if (!noValue()) return Step::Fail;
        line.options.*flag.field = true;
        return Step::Next;
    }
    if (name == "--upload") {
        // --upload alone marks the transfer as an upload; --upload=FILE names the file too.
        line.options.upload = true;
        if (inlineValue)
            return SetOnce(line.uploadFile, *inlineValue, "file to upload", error) ? Step::Next : Step::Fail;
        return Step::Next;
    }
    if (name == "-O" || name == "--remote-name") {
        if (!noValue()) return Step::Fail;
        line.remoteName = true;
        return Step::Next;
    }
    if (name == "-n" || name == "--netrc") {
        if (!noValue()) return Step::Fail;
        line.netrc = true;
        return Step::Next;
    }
    if (name == "--password") {
        error =
            "the password is not taken from the command line; use --password-env VAR, --password-file FILE "
            "or --netrc";
        return Step::Fail;
    }
    for (const std::string_view valued : kValueOptions) {
        if (name != valued) continue;
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken as it stands, even one starting with '-': "-o -v" names
            // the local file "-v".
            value = args[++i];
        } else {
            error = "option " + name + " needs a value";
            return Step::Fail;
        }
        return TakeValue(line, name, value, error) ? Step::Next : Step::Fail;
    }
    // Not the text after '=': it may be a value the user meant to keep to themselves.
    error = "unknown option '" + name.substr(0, name.find('=')) + "'";
    return Step::Fail;
}

// The server and remote file, from the URL or from --host, --port, --remote.
bool TakeTarget(CommandLine& line, std::string& error) {
    TransferOptions& options = line.options;
    // --upload FILE URL: the file comes first.
    if (options.upload && !line.uploadFile && line.operands.size() == 2) {
        line.uploadFile = line.operands.front();
        line.operands.erase(line.operands.begin());
    }
    // --upload FILE --host HOST --remote PATH: the one operand is the file.
    if (options.upload && !line.uploadFile && line.operands.size() == 1 && (line.host || line.remote)) {
        line.uploadFile = line.operands.front();
        line.operands.clear();
    }
    if (line.operands.size() > 1) {
        // A URL may hold a password: it is not repeated.
        const std::string& extra = line.operands[1];
        error = extra.find('@') == std::string::npos ? "unexpected argument '" + extra + "': give one URL"
                                                     : std::string("more than one URL given: give one");
        return false;
    }
    if (line.operands.empty()) {
        if (!line.host) {
            error = "no URL given (or --host)";
            return false;
        }
        if (!line.remote) {
            error = "--remote is required with --host";
            return false;
        }
        options.host = *line.host;
        options.remotePath = *line.remote;
        // The port is parsed only here, with --host. Both 0 and anything over 65535 are refused;
        // without --port, options.port keeps the value TransferOptions starts with.
        if (line.port && (!ParseUnsigned<WORD>(*line.port, 65535, options.port) || options.port == 0)) {
            error = "--port wants a number from 1 to 65535, not '" + *line.port + "'";
            return false;
        }
        if (line.user) options.user = *line.user;
        return true;
    }
    if (line.host || line.remote || line.port) {
        error = "the URL names the server and the file: leave out --host, --port and --remote";
        return false;
    }
    const std::optional<FtpUrl> url = ParseFtpUrl(line.operands.front(), error);
    if (!url) return false;
    options.host = url->host;
    options.port = url->PortOrDefault();
    options.remotePath = url->path;
    options.implicitTls = url->implicitTls;
    // A type code in the URL overrides --ascii either way: any code but the ASCII one turns it
    // off.
    if (url->type) options.ascii = *url->type == FtpTypeCode::Ascii;
    // Differing names are refused only when both are given; either one alone is used.
    if (line.user && !url->user.empty() && *line.user != url->user) {
        error = "the URL names the user " + url->user + " and --user another";
        return false;
    }
    options.user = line.user ? *line.user : url->user;
    // TakePassword runs later and replaces this with the --password-env or --password-file value
    // if one is given. A netrc password fills it only when it is still empty.
    if (url->password) {
        options.password = *url->password;
        options.warnings.push_back(
            "the password in the URL can be read by other users of this machine while the program runs; "
            "use --netrc, --password-env or --password-file instead");
    }
    return true;
}

// The local file: --local, -o or --output; -O for the remote file's own
// name in the current folder; for an upload, the file after --upload or -T.
bool TakeLocal(CommandLine& line, std::string& error) {
    TransferOptions& options = line.options;
    // The same name given both ways is accepted, as in "--upload a --local a".
    if (line.uploadFile && line.local && *line.uploadFile != *line.local) {
        error = "give the file to upload once (--upload FILE or --local FILE)";
        return false;
    }
    if (line.remoteName && line.local) {
        error = "give either -O or a local file name (-o FILE), not both";
        return false;
    }
    if (line.remoteName && options.upload) {
        error = "-O names a download's local file; an upload takes --upload FILE";
        return false;
    }
    if (line.uploadFile) {
        options.localPath = *line.uploadFile;
    } else if (line.local) {
        options.localPath = *line.local;
    } else if (line.remoteName) {
        // Takes the part after the last '/'. "/pub/a.txt" gives "a.txt"; "/pub/" gives "" and
        // fails below; a path with no '/' is used whole.
        const std::string::size_type slash = options.remotePath.rfind('/');
        options.localPath = slash == std::string::npos ? options.remotePath : options.remotePath.substr(slash + 1);
        if (options.localPath.empty() || options.localPath == "." || options.localPath == "..") {
            error = "-O: the remote path '" + options.remotePath + "' names no file";
            return false;
        }
    }
    // Reached with no name when no local option, upload file or -O was given.
    if (options.localPath.empty()) {
        error = options.upload ? "name the file to upload: --upload FILE URL"
                               : "name the local file: -o FILE, or -O for the remote file's name";
        return false;
    }
    return true;
}

// The password: --password-env, --password-file, the URL's, then netrc's.
bool TakePassword(CommandLine& line, std::string& error) {
    TransferOptions& options = line.options;
    // --password-env comes first, then --password-file, each returning at once, so netrc is then
    // not consulted. netrc is read only with --netrc or --netrc-file.
    if (line.passwordEnv && line.passwordFile) {
        error = "give either --password-env or --password-file, not both";
        return false;
    }
    if (line.passwordEnv) {
        const char* fromEnv = std::getenv(line.passwordEnv->c_str());
        // Only an unset variable fails; one set to an empty string gives an empty password.
        if (fromEnv == nullptr) {
            error = "the environment variable " + *line.passwordEnv + " named by --password-env is not set";
            return false;
        }
        options.password = fromEnv;
        return true;
    }
    if (line.passwordFile) {
        if (!ReadPasswordFile(*line.passwordFile, options.password)) {
            error = "cannot read the password file " + *line.passwordFile;
            return false;
        }
        return true;
    }
    if (!line.netrc && !line.netrcFile) return true;
    const std::string path = line.netrcFile ? *line.netrcFile : DefaultNetrcPath();
    if (path.empty()) {
        error = "--netrc: no home folder to find .netrc in (set NETRC or use --netrc-file)";
        return false;
    }
    // This runs after TakeTarget, so the host and any user from the URL or --user choose the netrc
    // entry.
    const NetrcFileResult found = ReadNetrcFile(path, options.host, options.user);
    // A missing ~/.netrc is no entry for the host, as in curl; a missing --netrc-file is a mistake.
    if (found.status == NetrcFileStatus::Missing && !line.netrcFile) return true;
    if (found.status != NetrcFileStatus::Read) {
        error = found.error;
        return false;
    }
    if (!found.credentials) return true;
    // netrc only fills what is still empty: a user from the URL or --user, and a password from the
    // URL, are kept.
    if (options.user.empty()) options.user = found.credentials->login;
    if (options.password.empty() && found.credentials->password) options.password = *found.credentials->password;
    return true;
}

// What the command line asks for that would not happen as written.
void WarnOfDroppedParts(TransferOptions& options) {
    // The user is empty when neither the URL, --user nor netrc gave one.
    if (options.user.empty() && !options.password.empty()) {
        options.warnings.push_back("a password without a user name is not sent: the login is anonymous");
    }
}

// Only the first conflict found is reported. Because this runs before TakePassword, a bad
// combination is refused before any password file or netrc is read.
bool CheckCombinations(const TransferOptions& options, std::string& error) {
    if (options.caFile && !options.tls && !options.implicitTls) {
        error = "--ca-file goes with --tls or an ftps:// URL";
    } else if (options.continueDownload && options.upload) {
        error = "--continue is for a download, not with --upload";
    } else if (options.quiet && options.verbose) {
        error = "give either --quiet or --verbose, not both";
    }
    return error.empty();
}
}  // namespace

// The options TakeArgument handles by name, outside the two tables, are listed by hand. The tables
// add the rest, with each short name after its long one.
std::vector<std::string_view> TransferOptionNames() {
    std::vector<std::string_view> names{"--help",        "-h", "--version", "-V", "--upload", "-O",
                                        "--remote-name", "-n", "--netrc"};
    for (const FlagOption& flag : kFlagOptions) {
        names.push_back(flag.longName);
        if (!flag.shortName.empty()) names.push_back(flag.shortName);
    }
    names.insert(names.end(), std::begin(kValueOptions), std::end(kValueOptions));
    return names;
}

// Runs only the first pass and ignores errors, so arguments after a Fail or Stop do not count:
// "--bogus --unattended" and "--help --unattended" both give false. A value option also consumes
// its value, so "-o --unattended" gives false too.
bool AsksForUnattendedRun(std::span<const std::string> args) {
    CommandLine line;
    std::string error;
    for (size_t i = 0; i < args.size(); ++i) {
        if (TakeArgument(args, i, line, error) != Step::Next) break;
    }
    return line.options.unattended;
}

// On Stop, the options come back as far as they were read, with help or version set and no target
// or local file.
std::optional<TransferOptions> ParseTransferOptions(std::span<const std::string> args, std::string& error) {
    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const Step step = TakeArgument(args, i, line, error);
        if (step == Step::Fail) return std::nullopt;
        if (step == Step::Stop) return line.options;
    }
    // The order matters: TakeLocal's -O needs the remote path from TakeTarget, and TakePassword
    // needs the host and user.
    if (!TakeTarget(line, error) || !TakeLocal(line, error) || !CheckCombinations(line.options, error) ||
        !TakePassword(line, error)) {
        return std::nullopt;
    }
    WarnOfDroppedParts(line.options);
    return std::move(line.options);
}

}  // namespace tarvel::cli
