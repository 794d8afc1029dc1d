#include "app/last_transfer_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

namespace tarvel::app {
namespace {
constexpr mode_t kOwnerOnlyFile = 0600;
constexpr mode_t kOwnerOnlyFolder = 0700;

// A new file for its owner alone, never through a link an attacker left in
// its place; nullptr when it cannot be made.
std::FILE* CreateOwnerOnly(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        ::chmod(folder.c_str(), kOwnerOnlyFolder);
    }
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return nullptr;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "w");
    if (stream == nullptr) ::close(fd);
    return stream;
}

std::string StartedLine() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "# Transfer started %Y-%m-%d %H:%M:%S UTC\n", &utc);
    return text;
}
}  // namespace

LastTransferLog::LastTransferLog(const std::filesystem::path& file) : m_file(CreateOwnerOnly(file)) {
    if (!m_file) return;
    std::fputs(StartedLine().c_str(), m_file.get());
    std::FILE* stream = m_file.get();
    // Each line at once: a transfer that ends the program still leaves its
    // transcript. The trace's lines are already safe to show: written as they are.
    m_sink.emplace([stream](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stream);
        std::fputc('\n', stream);
        std::fflush(stream);
    });
}

}  // namespace tarvel::app
