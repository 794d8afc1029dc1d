// Reading the settings file: who may change it decides whether it is used at
// all, and it is read through the descriptor that was checked, so a file put
// in its place meanwhile is never the one read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/server_settings.h"
#include "inet/unique_fd.h"
#include "platform/kernel/owner_only.h"

namespace tarvel::app {
namespace {
// Far beyond any settings file; a larger one is not read to the end.
constexpr std::size_t kMostSettingsBytes = 1024 * 1024;

// Only the reader's own file: the installed default belongs to the system,
// and its password is the one every user of the tool shares.
bool OthersMayReadOwnFile(const struct stat& status) {
    return status.st_uid == ::geteuid() && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool ReadAll(int descriptor, std::string& text) {
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMostSettingsBytes) return false;
    }
}

SettingsReadResult WithProblem(SettingsProblem problem) {
    SettingsReadResult result;
    result.problem = problem;
    return result;
}
}  // namespace

SettingsReadResult ReadServerSettings(const std::filesystem::path& file) {
    const inet::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (descriptor.Get() < 0 || ::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return WithProblem(SettingsProblem::fileUnreadable);
    }
    if (tarvel::OthersMayChange(status)) return WithProblem(SettingsProblem::writableByOthers);
    std::string text;
    if (!ReadAll(descriptor.Get(), text)) return WithProblem(SettingsProblem::fileUnreadable);
    SettingsReadResult result = ParseServerSettings(text);
    result.passwordReadableByOthers = !result.settings.password.empty() && OthersMayReadOwnFile(status);
    return result;
}

std::filesystem::path TrustedKeysFor(const ServerSettings& settings, const std::filesystem::path& settingsFile) {
    if (!settings.verify) return {};
    if (settings.trustedKeys.empty()) return InstalledTrustedKeysFolder();
    const std::filesystem::path keys = settings.trustedKeys;
    return keys.is_absolute() ? keys : settingsFile.parent_path() / keys;
}
}  // namespace tarvel::app
