// Reading the netrc file: only the user's own, private file is read, and
// its text is wiped once looked up.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/netrc.h"
#include "cli/secret_wipe.h"

namespace tarvel::cli {

namespace {

// Group and others may neither read, write nor run it.
constexpr mode_t kOthersBits = 077;
// Masks st_mode down to its permission bits, setuid, setgid and sticky included, for the mode
// shown in messages.
constexpr mode_t kPermissionBits = 07777;
// Room for the text fields getpwuid_r writes into the caller's buffer, the home folder among them.
constexpr size_t kPasswdBufferBytes = 16384;

// Owns an open descriptor and closes it on every return path of ReadNetrcFile. A negative value
// from a failed open is never closed, and copying is refused so that the descriptor is closed only
// once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Four octal digits of the permission bits: an st_mode of 0100644 prints as 0644, which fits the
// eight-byte buffer with its NUL.
std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & kPermissionBits));
    return text;
}

NetrcFileResult Refused(std::string message) {
    NetrcFileResult result;
    result.status = NetrcFileStatus::Refused;
    result.error = std::move(message);
    return result;
}

// Empty if the file may be read, else why not.
std::string CheckFile(const std::string& path, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return "netrc file " + path + " is not a regular file";
    if (info.st_uid != geteuid())
        return "netrc file " + path + " belongs to another user (uid " + std::to_string(info.st_uid) +
               "): it must be your own";
    // Mode 0640 gives 0640 & 077 = 040, which is refused; 0600 gives 0, which is allowed.
    if ((info.st_mode & kOthersBits) != 0)
        return "netrc file " + path + " is open to group or others (mode " + OctalMode(info.st_mode) +
               "), and it holds passwords: run chmod 600 " + path;
    if (static_cast<unsigned long long>(info.st_size) > kMostNetrcBytes)
        return "netrc file " + path + " is larger than " + std::to_string(kMostNetrcBytes) + " bytes";
    return {};
}

// Reads `size` bytes, no more: a file that grew since fstat is an error.
bool ReadAll(int fd, size_t size, std::string& text, std::string& error) {
    // If fstat said 100 bytes, up to 101 are asked for. Reading 101 means the file grew. Fewer
    // than 100 means it shrank; those bytes just end at end of file and are kept.
    text.resize(size + 1);  // one byte more shows a file that grew
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > size) {
        error = "it changed while it was read";
        return false;
    }
    text.resize(got);
    return true;
}

}  // namespace

NetrcFileResult ReadNetrcFile(const std::string& path, std::string_view host, std::string_view wantedLogin) {
    // No blocking open on a FIFO; a regular file reads the same either way.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0) {
        const int failure = errno;
        // ENOTDIR counts as missing too, since a path part that is not a folder names no file.
        if (failure == ENOENT || failure == ENOTDIR) {
            NetrcFileResult missing = Refused("netrc file " + path + " does not exist");
            missing.status = NetrcFileStatus::Missing;
            return missing;
        }
        return Refused("cannot open netrc file " + path + ": " + std::strerror(failure));
    }
    struct stat info {};
    // fstat works on the open descriptor rather than stat on the path, so the checks hold for the
    // very file that is read.
    if (fstat(file.Get(), &info) != 0) return Refused("cannot read netrc file " + path + ": " + std::strerror(errno));
    if (std::string why = CheckFile(path, info); !why.empty()) return Refused(std::move(why));

    std::string text;
    // It is declared after text, so it is destroyed first. It wipes the buffer, capacity included,
    // on every return below, the failing ones too, before text frees it.
    const ScopedWipe wipe(text);
    std::string error;
    if (!ReadAll(file.Get(), static_cast<size_t>(info.st_size), text, error))
        return Refused("cannot read netrc file " + path + ": " + error);
    NetrcFileResult result{.status = NetrcFileStatus::Read,
                           .credentials = FindNetrcCredentials(text, host, wantedLogin, error),
                           .error = {}};
    // FindNetrcCredentials reports a malformed file through error, which is empty until then
    // because ReadAll succeeded. A non-empty error turns the result into Refused, with the path
    // put in front.
    if (!error.empty()) {
        result.status = NetrcFileStatus::Refused;
        result.error = "netrc file " + path + ", " + error;
    }
    return result;
}

// Looks at NETRC first, then $HOME/.netrc, then the password database's home folder for the real
// user ID. An empty result means none was found, which TakePassword reports as an error.
std::string DefaultNetrcPath() {
    if (const char* named = std::getenv("NETRC"); named != nullptr && *named != '\0') return named;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home) + "/.netrc";
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kPasswdBufferBytes);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || *found->pw_dir == '\0')
        return {};
    return std::string(found->pw_dir) + "/.netrc";
}

}  // namespace tarvel::cli
