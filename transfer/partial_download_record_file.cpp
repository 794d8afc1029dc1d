// The partial download record's file: replaced all at once, so that a crash
// or a power cut leaves the old record or the new, and read only where no one
// but its owner could have put it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/kernel/last_error.h"
#include "signed_list/bounded_file.h"
#include "signed_list/file_descriptor.h"
#include "transfer/partial_download_record.h"

namespace tarvel::transfer {
namespace {

using signed_list::FileDescriptor;

// mkostemp makes the X's random; a short fixed name fits beside any record.
constexpr std::string_view kNewFileName = ".tarvel-partial-record.XXXXXX";
constexpr mode_t kOwnerOnly = 0600;

// The folder part of `path` with its slash, "" for a bare name.
std::string FolderPrefix(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

DWORD WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return SystemErrorFromErrno(errno);
        if (written == 0) return ERROR_WRITE_FAULT;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return ERROR_SUCCESS;
}

// 0600 whatever the umask, the text, on the disk.
DWORD Fill(int fd, std::string_view text) {
    if (::fchmod(fd, kOwnerOnly) != 0) return SystemErrorFromErrno(errno);
    const DWORD written = WriteAll(fd, text);
    if (written != ERROR_SUCCESS) return written;
    return ::fsync(fd) == 0 ? ERROR_SUCCESS : SystemErrorFromErrno(errno);
}

// A new file in `folder` holding `text`, its name in `name`. O_EXCL makes
// the file, never a link's target; O_NOFOLLOW says so again.
DWORD CreateFilled(const std::string& folder, std::string_view text, std::string& name) {
    name = folder + std::string(kNewFileName);
    const FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW));
    if (file.Get() < 0) return SystemErrorFromErrnoForPath(errno, name.c_str());
    const DWORD code = Fill(file.Get(), text);
    if (code != ERROR_SUCCESS) ::unlink(name.c_str());
    return code;
}

// The rename on the disk too. A folder that cannot be opened for reading
// still took the rename; its entry reaches the disk in due course.
void SyncFolder(const std::string& folder) {
    const FileDescriptor opened(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.Get() >= 0) ::fsync(opened.Get());
}

// A regular file of the reader's that neither group nor others may write.
bool IsReadersOwn(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

DWORD WritePartialDownloadRecord(const CString& path, const PartialDownloadRecord& record) {
    const std::string text = FormatPartialDownloadRecord(record);
    if (text.empty()) return ERROR_INVALID_PARAMETER;
    const std::string target = path.GetString();
    const std::string folder = FolderPrefix(target);
    std::string name;
    const DWORD created = CreateFilled(folder, text, name);
    if (created != ERROR_SUCCESS) return created;
    // rename(2) replaces a link at `path` itself, never what it points to.
    if (std::rename(name.c_str(), target.c_str()) != 0) {
        const DWORD code = SystemErrorFromErrnoForPath(errno, target.c_str());
        ::unlink(name.c_str());
        return code;
    }
    SyncFolder(folder);
    return ERROR_SUCCESS;
}

std::optional<PartialDownloadRecord> ReadPartialDownloadRecord(const CString& path) {
    // O_NONBLOCK: a FIFO at `path` is refused below, not waited on.
    const FileDescriptor file(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0 || !IsReadersOwn(file.Get())) return std::nullopt;
    const signed_list::BoundedRead read = signed_list::ReadOpenFileAtMost(file.Get(), kMostRecordBytes);
    if (read.outcome != signed_list::ReadOutcome::ok) return std::nullopt;
    return ParsePartialDownloadRecord(read.bytes);
}

}  // namespace tarvel::transfer
