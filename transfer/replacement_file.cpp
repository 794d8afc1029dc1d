#include "transfer/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/last_error.h"
#include "transfer/private_cache_folder.h"

namespace tarvel::transfer {
namespace {
constexpr std::string_view kSuffix = ".partial-download";
constexpr std::string_view kCacheFolderName = "tarvel-download";
constexpr int kTagLength = 6;
constexpr int kCreateAttempts = 64;
// A download may be private; until it takes its place, only its owner reads it.
constexpr UINT kWhileFilling = 0600;
// A file name is at most 255 bytes; the tag and suffix need 1 + 6 + 17.
constexpr std::size_t kLongestKeptName = 255 - 1 - kTagLength - kSuffix.size();
constexpr UINT kCopyChunk = 256 * 1024;

// A random tag, so that two downloads to one folder never meet.
CString RandomTag() {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string tag;
    for (int i = 0; i < kTagLength; ++i) tag += kAlphabet[pick(engine)];
    return CString(tag.c_str());
}

// `name` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string CutName(std::string name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
    return name;
}

// `path` as its folder, with the slash ("" for a bare name), and its name.
std::pair<std::string, std::string> SplitPath(const CString& path) {
    const std::string whole = path.GetString();
    const std::string::size_type slash = whole.rfind('/');
    if (slash == std::string::npos) return {std::string(), whole};
    return {whole.substr(0, slash + 1), whole.substr(slash + 1)};
}

CString NameIn(const std::string& folder, const std::string& name, const CString& tag) {
    const std::string made = folder + CutName(name, kLongestKeptName) + "." + tag.GetString() + std::string(kSuffix);
    return CString(made.c_str());
}

// A plain file (a link's target's counts) that this user may write to.
bool IsWritablePlainFile(const CString& path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// A rename that cannot be done here, as opposed to one that went wrong.
bool RenameImpossible(DWORD code) { return code == ERROR_NOT_SAME_DEVICE || RefusesNewFile(code); }

DWORD TakeCode(CFileException* e) {
    const auto code = static_cast<DWORD>(e->m_lOsError);
    e->Delete();
    return code;
}
}  // namespace

CString ReplacementName(const CString& target, const CString& tag) {
    const auto [folder, name] = SplitPath(target);
    return NameIn(folder, name, tag);
}

bool RefusesNewFile(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT; }

DWORD ReplacementFile::Create(const CString& target, CFile& file) {
    m_strTarget = target;
    m_bAway = false;
    const auto [folder, name] = SplitPath(target);
    const DWORD beside = CreateNamed(CString(folder.c_str()), CString(name.c_str()), file);
    if (beside == ERROR_SUCCESS || !RefusesNewFile(beside)) return beside;
    // The user's own file in a folder they may not add to: it is written
    // only at the end, from a new file in the cache folder. The folder's
    // refusal is what the user hears when even that cannot be.
    if (!IsWritablePlainFile(target) || CreateAway(target, file) != ERROR_SUCCESS) return beside;
    return ERROR_SUCCESS;
}

DWORD ReplacementFile::CreateAway(const CString& target, CFile& file) {
    const std::optional<CString> cache = PrivateCacheFolder(kCacheFolderName);
    if (!cache) return ERROR_PATH_NOT_FOUND;
    const DWORD code = CreateNamed(*cache + "/", CString(SplitPath(target).second.c_str()), file);
    m_bAway = code == ERROR_SUCCESS;
    return code;
}

DWORD ReplacementFile::CreateNamed(const CString& folder, const CString& name, CFile& file) {
    CFileException error;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const CString path = NameIn(folder.GetString(), name.GetString(), RandomTag());
        if (file.CreateNew(path, kWhileFilling, &error)) {
            m_strPath = path;
            return ERROR_SUCCESS;
        }
        if (error.m_lOsError != static_cast<LONG>(ERROR_FILE_EXISTS)) break;
    }
    return static_cast<DWORD>(error.m_lOsError);
}

DWORD ReplacementFile::Commit(CFile& file) {
    DWORD result = RenameOverTarget(file);
    if (m_bAway && RenameImpossible(result)) result = CopyIntoTarget(file);
    // What is left of the new file goes: all of it after a failure, the
    // cache folder's copy after it was copied over.
    Discard(file);
    return result;
}

DWORD ReplacementFile::RenameOverTarget(CFile& file) {
    CFileStatus status;
    const bool replaces = CFile::GetStatus(m_strTarget, status) != FALSE;
    UINT permissions = CFile::PermissionsForNewFile();
    CFile::GetPermissionsAt(m_strTarget, permissions);
    try {
        if (replaces) {
            file.FlushToDisk();
        } else {
            file.Flush();
        }
        // Widened only now, as it takes a name others may read.
        file.SetPermissions(permissions);
    } catch (CFileException* e) {
        return TakeCode(e);
    }
    // A file that took the new file's name since is someone else's: it
    // never takes the target's place.
    if (!IsStillOurs(file)) return ERROR_FILE_NOT_FOUND;
    // rename(2) replaces a link at the target, never what it points to.
    if (std::rename(m_strPath, m_strTarget) != 0) return SystemErrorFromErrno(errno);
    m_strPath.Empty();
    // Everything was written before the rename; a close that still fails
    // takes back only what is still this run's file.
    const bool atTarget = file.IsAt(m_strTarget);
    try {
        file.Close();
    } catch (CFileException* e) {
        if (atTarget) ::DeleteFileA(m_strTarget);
        return TakeCode(e);
    }
    return ERROR_SUCCESS;
}

DWORD ReplacementFile::CopyIntoTarget(CFile& file) {
    // The target is opened only now that the download is whole and checked;
    // other writers of this layer are held off while it fills. The room for
    // the new bytes is set aside first: a disk too full for them leaves the
    // target as it was. They are then written over the old ones, and the
    // file cut to their length at the end.
    CFile target;
    CFileException error;
    if (!target.Open(m_strTarget, CFile::modeWrite | CFile::shareDenyWrite, &error)) {
        return static_cast<DWORD>(error.m_lOsError);
    }
    try {
        const ULONGLONG length = file.GetLength();
        target.ReserveSpace(length);
        file.Seek(0, CFile::begin);
        std::vector<char> chunk(kCopyChunk);
        while (const UINT got = file.Read(chunk.data(), kCopyChunk)) target.Write(chunk.data(), got);
        target.SetLength(length);
        target.FlushToDisk();
        target.Close();
    } catch (CFileException* e) {
        return TakeCode(e);
    }
    return ERROR_SUCCESS;
}

void ReplacementFile::Keep(CFile& file) {
    if (!IsPending()) return;
    file.Abort();
    m_strPath.Empty();
}

DWORD ReplacementFile::Adopt(const CString& target, const CString& name, CFile& file) {
    const auto [folder, targetName] = SplitPath(target);
    const std::string given = name.GetString();
    // Only a name Create could have given this target: nothing of another folder.
    const std::string stem = CutName(targetName, kLongestKeptName) + ".";
    if (given.find('/') != std::string::npos || given.size() != stem.size() + kTagLength + kSuffix.size() ||
        given.rfind(stem, 0) != 0 || !given.ends_with(kSuffix)) {
        return ERROR_INVALID_NAME;
    }
    const CString path((folder + given).c_str());
    struct stat info {};
    if (::lstat(path, &info) != 0) return SystemErrorFromErrno(errno);
    // Bytes another user could have changed are not taken as the download's.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    CFileException error;
    if (!file.Open(path, CFile::modeReadWrite | CFile::shareDenyWrite, &error)) {
        return static_cast<DWORD>(error.m_lOsError);
    }
    // The name may have changed hands between the look and the open.
    if (!file.IsAt(path)) {
        file.Abort();
        return ERROR_ACCESS_DENIED;
    }
    m_strTarget = target;
    m_strPath = path;
    m_bAway = false;
    return ERROR_SUCCESS;
}

CString ReplacementFile::Name() const { return CString(SplitPath(m_strPath).second.c_str()); }

bool ReplacementFile::IsStillOurs(const CFile& file) const { return file.IsOpen() && file.IsAt(m_strPath); }

void ReplacementFile::Discard(CFile& file) {
    if (!IsPending()) return;
    // Removed only while its name still names this file: one that a user
    // moved away and replaced is theirs. A file no longer open cannot tell,
    // and stays.
    const bool stillOurs = IsStillOurs(file);
    file.Abort();
    if (stillOurs) ::DeleteFileA(m_strPath);
    m_strPath.Empty();
}

}  // namespace tarvel::transfer
