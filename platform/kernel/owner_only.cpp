/*
 * Decides whether a file's status lets a user other than the reader or the system change it, and
 * builds the shell command that would take that power away. OthersMayChange joins two tests on the
 * same struct stat: group or other write bits, and an owner that is neither the effective user nor
 * uid 0. CommandLeavingToReader reuses both tests to choose chown, chmod go-w or both, with the
 * path quoted by ShellQuoted.
 */
#include "platform/kernel/owner_only.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tarvel {
namespace {
// Files owned by uid 0 count as the system's and are accepted along with the reader's own.
constexpr uid_t kSystemOwner = 0;
// Room for one passwd entry's strings when the system gives no size.
constexpr std::size_t kPasswdBufferBytes = 16384;

bool WritableByOthers(const struct stat& status) { return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool OwnedByAnother(const struct stat& status) { return status.st_uid != ::geteuid() && status.st_uid != kSystemOwner; }

// The reader's login name, or its number where it has none.
std::string ReaderName() {
    const uid_t reader = ::geteuid();
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no size to suggest; the fixed size is used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : kPasswdBufferBytes);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(reader, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(reader);
}
}  // namespace

bool OthersMayChange(const struct stat& status) { return WritableByOthers(status) || OwnedByAnother(status); }

std::string CommandLeavingToReader(const struct stat& status, const std::filesystem::path& path) {
    const std::string quoted = ShellQuoted(path.string());
    std::string command;
    if (OwnedByAnother(status)) command = "chown " + ReaderName() + " " + quoted;
    if (WritableByOthers(status)) command += (command.empty() ? "" : " && ") + std::string("chmod go-w ") + quoted;
    return command;
}

std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    // Each single quote closes the quoted word, adds an escaped quote and reopens it, so it's
    // becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace tarvel
