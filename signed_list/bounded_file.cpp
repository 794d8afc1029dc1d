/*
 * Reads a whole regular file into a string without ever holding much more than a limit.
 * ReadFileAtMost opens the path and passes the descriptor to ReadOpenFileAtMost, which rejects
 * anything that is not a regular file and then runs ReadUpTo. Any outcome other than ok leaves the
 * bytes empty.
 */
#include "signed_list/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "signed_list/file_descriptor.h"

namespace tarvel::signed_list {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

bool IsRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Reads until the end or one byte past `maxBytes`, whichever comes first.
ReadOutcome ReadUpTo(int fd, std::size_t maxBytes, std::string& bytes) {
    for (;;) {
        // Room is at least 1, because the loop returns as soon as the size passes maxBytes. For
        // example, with maxBytes 10 and 10 bytes already read, room is 1: reading one more byte
        // gives tooLarge, and reading none gives ok.
        const std::size_t room = maxBytes + 1 - bytes.size();
        const std::size_t offset = bytes.size();
        bytes.resize(offset + std::min(room, kReadChunk));
        const ssize_t got = ::read(fd, bytes.data() + offset, bytes.size() - offset);
        // An interrupted read drops the space added for it and retries the same chunk.
        if (got < 0 && errno == EINTR) {
            bytes.resize(offset);
            continue;
        }
        if (got < 0) return ReadOutcome::unreadable;
        bytes.resize(offset + static_cast<std::size_t>(got));
        if (bytes.size() > maxBytes) return ReadOutcome::tooLarge;
        if (got == 0) return ReadOutcome::ok;
    }
}

}  // namespace

BoundedRead ReadFileAtMost(const std::filesystem::path& path, std::size_t maxBytes) {
    // With O_NONBLOCK, opening a FIFO does not wait for a writer. Such a file is refused
    // afterwards as not regular.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // errno is tested straight after the failed open. ENOTDIR covers a path that runs through a
    // file where a folder should be.
    if (file.Get() < 0)
        return {errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::unreadable, {}};
    return ReadOpenFileAtMost(file.Get(), maxBytes);
}

BoundedRead ReadOpenFileAtMost(int fd, std::size_t maxBytes) {
    if (!IsRegularFile(fd)) return {ReadOutcome::unreadable, {}};
    BoundedRead read;
    read.outcome = ReadUpTo(fd, maxBytes, read.bytes);
    if (read.outcome != ReadOutcome::ok) read.bytes.clear();
    return read;
}

}  // namespace tarvel::signed_list
