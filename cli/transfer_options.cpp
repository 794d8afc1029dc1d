#include "cli/transfer_options.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace tarvel::cli {

const char* const kTransferUsage =
    "usage: ftp-transfer [--upload] --host HOST [--port N] [--user NAME]\n"
    "                    [--password-env VAR | --password-file FILE]\n"
    "                    --remote PATH --local PATH [--ascii] [--active] [--no-ask]\n"
    "                    [--preconfig] [--proxy LIST] [--rate-cap BYTES_PER_MS]\n"
    "                    [--resume OFFSET] [--connect-wait MS] [--unattended]\n"
    "                    [--tls [--ca-file FILE]] [--retries N] [--stall SECONDS]\n"
    "                    [--connections N] [--continue] [--verify-with KEYS] [--verbose]\n";

namespace {
constexpr DWORD kMostRetries = 1000;

template <typename T>
bool ParseUnsigned(const std::string& text, T max, T& value) {
    unsigned long long parsed = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || ec != std::errc() || ptr != end || parsed > max) return false;
    value = static_cast<T>(parsed);
    return true;
}

bool ParseRate(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && value == value;  // no NaN
}

bool ReadPasswordFile(const std::string& path, std::string& password) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}
}  // namespace

std::optional<TransferOptions> ParseTransferOptions(std::span<const std::string> args, std::string& error) {
    TransferOptions options;
    std::optional<std::string> passwordEnv;
    std::optional<std::string> passwordFile;

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        auto takeValue = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto flag = [&](bool& out) {
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            out = true;
            return true;
        };
        std::string value;
        if (name == "--upload") {
            if (!flag(options.upload)) return std::nullopt;
        } else if (name == "--ascii") {
            if (!flag(options.ascii)) return std::nullopt;
        } else if (name == "--active") {
            if (!flag(options.active)) return std::nullopt;
        } else if (name == "--no-ask") {
            if (!flag(options.noAsk)) return std::nullopt;
        } else if (name == "--preconfig") {
            if (!flag(options.preconfig)) return std::nullopt;
        } else if (name == "--unattended") {
            if (!flag(options.unattended)) return std::nullopt;
        } else if (name == "--verbose") {
            if (!flag(options.verbose)) return std::nullopt;
        } else if (name == "--continue") {
            if (!flag(options.continueDownload)) return std::nullopt;
        } else if (name == "--tls") {
            if (!flag(options.tls)) return std::nullopt;
        } else if (name == "--ca-file") {
            if (!takeValue(value)) return std::nullopt;
            options.caFile = value;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
            return options;
        } else if (name == "--host") {
            if (!takeValue(options.host)) return std::nullopt;
        } else if (name == "--user") {
            if (!takeValue(options.user)) return std::nullopt;
        } else if (name == "--remote") {
            if (!takeValue(options.remotePath)) return std::nullopt;
        } else if (name == "--local") {
            if (!takeValue(options.localPath)) return std::nullopt;
        } else if (name == "--proxy") {
            if (!takeValue(value)) return std::nullopt;
            options.proxy = value;
        } else if (name == "--password-env") {
            if (!takeValue(value)) return std::nullopt;
            passwordEnv = value;
        } else if (name == "--password-file") {
            if (!takeValue(value)) return std::nullopt;
            passwordFile = value;
        } else if (name == "--port") {
            if (!takeValue(value)) return std::nullopt;
            if (!ParseUnsigned<WORD>(value, 65535, options.port) || options.port == 0) {
                error = "--port wants a number from 1 to 65535, not '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "--rate-cap") {
            if (!takeValue(value)) return std::nullopt;
            if (!ParseRate(value, options.rateCap)) {
                error = "--rate-cap wants bytes per millisecond as a number, not '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "--resume") {
            if (!takeValue(value)) return std::nullopt;
            if (!ParseUnsigned<DWORD>(value, UINT32_MAX, options.resumeOffset)) {
                error = "--resume wants a byte offset from 0 to 4294967295, not '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "--connect-wait") {
            if (!takeValue(value)) return std::nullopt;
            DWORD ms = 0;
            if (!ParseUnsigned<DWORD>(value, 0xFFFFFFFEu, ms)) {
                error = "--connect-wait wants milliseconds as a number, not '" + value + "'";
                return std::nullopt;
            }
            options.connectWaitMs = ms;
        } else if (name == "--verify-with") {
            if (!takeValue(value)) return std::nullopt;
            options.verifyWith = value;
        } else if (name == "--retries") {
            if (!takeValue(value)) return std::nullopt;
            if (!ParseUnsigned<DWORD>(value, kMostRetries, options.retries)) {
                error = "--retries wants a number from 0 to " + std::to_string(kMostRetries) + ", not '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "--connections") {
            if (!takeValue(value)) return std::nullopt;
            if (!ParseUnsigned<DWORD>(value, kMostConnections, options.connections) || options.connections == 0) {
                error = "--connections wants a number from 1 to " + std::to_string(kMostConnections) + ", not '" +
                        value + "'";
                return std::nullopt;
            }
        } else if (name == "--stall") {
            if (!takeValue(value)) return std::nullopt;
            if (!ParseUnsigned<DWORD>(value, kMostStallSeconds, options.stallSeconds)) {
                error = "--stall wants seconds as a number, not '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "--password") {
            error = "the password is not taken from the command line; use --password-env VAR or --password-file FILE";
            return std::nullopt;
        } else {
            error = "unknown argument '" + name + "'";
            return std::nullopt;
        }
    }

    if (options.host.empty())
        error = "--host is required";
    else if (options.remotePath.empty())
        error = "--remote is required";
    else if (options.localPath.empty())
        error = "--local is required";
    else if (passwordEnv && passwordFile)
        error = "give either --password-env or --password-file, not both";
    else if (options.caFile && !options.tls)
        error = "--ca-file goes with --tls";
    else if (options.continueDownload && options.upload)
        error = "--continue is for a download, not with --upload";
    if (!error.empty()) return std::nullopt;

    if (passwordEnv) {
        const char* fromEnv = std::getenv(passwordEnv->c_str());
        if (fromEnv == nullptr) {
            error = "the environment variable " + *passwordEnv + " named by --password-env is not set";
            return std::nullopt;
        }
        options.password = fromEnv;
    } else if (passwordFile) {
        if (!ReadPasswordFile(*passwordFile, options.password)) {
            error = "cannot read the password file " + *passwordFile;
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace tarvel::cli
