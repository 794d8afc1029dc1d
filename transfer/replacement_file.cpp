#include "transfer/replacement_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "platform/kernel/last_error.h"

namespace tarvel::transfer {
namespace {
constexpr std::string_view kSuffix = ".partial-download";
constexpr int kTagLength = 6;
constexpr int kCreateAttempts = 64;
// A download may be private; until it takes its place, only its owner reads it.
constexpr UINT kWhileFilling = 0600;
// A file name is at most 255 bytes; the tag and suffix need 1 + 6 + 17.
constexpr std::size_t kLongestKeptName = 255 - 1 - kTagLength - kSuffix.size();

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
}  // namespace

CString ReplacementName(const CString& target, const CString& tag) {
    const std::string path = target.GetString();
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = CutName(slash == std::string::npos ? path : path.substr(slash + 1), kLongestKeptName);
    const std::string made = folder + name + "." + tag.GetString() + std::string(kSuffix);
    return CString(made.c_str());
}

DWORD ReplacementFile::Create(const CString& target, CFile& file) {
    CFileException error;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const CString path = ReplacementName(target, RandomTag());
        if (file.CreateNew(path, &error)) {
            m_strPath = path;
            m_strTarget = target;
            try {
                m_nNewPermissions = file.GetPermissions();
                file.SetPermissions(kWhileFilling);
            } catch (CFileException* e) {
                const auto failure = static_cast<DWORD>(e->m_lOsError);
                e->Delete();
                Discard(file);
                return failure;
            }
            return ERROR_SUCCESS;
        }
        if (error.m_lOsError != static_cast<LONG>(ERROR_FILE_EXISTS)) break;
    }
    return static_cast<DWORD>(error.m_lOsError);
}

DWORD ReplacementFile::Commit(CFile& file) {
    CFileStatus status;
    const bool replaces = CFile::GetStatus(m_strTarget, status) != FALSE;
    UINT permissions = m_nNewPermissions;
    CFile::GetPermissionsAt(m_strTarget, permissions);
    try {
        file.SetPermissions(permissions);
        if (replaces) file.FlushToDisk();
        file.Close();
    } catch (CFileException* e) {
        const auto error = static_cast<DWORD>(e->m_lOsError);
        e->Delete();
        Discard(file);
        return error;
    }
    // rename(2) replaces a link at the target, never what it points to.
    if (std::rename(m_strPath, m_strTarget) != 0) {
        const DWORD error = SystemErrorFromErrno(errno);
        ::DeleteFileA(m_strPath);
        m_strPath.Empty();
        return error;
    }
    m_strPath.Empty();
    return ERROR_SUCCESS;
}

void ReplacementFile::Discard(CFile& file) {
    if (!IsPending()) return;
    // Removed only while its name still names this file: one that a user
    // moved away and replaced is theirs.
    const bool stillOurs = !file.IsOpen() || file.IsAt(m_strPath);
    file.Abort();
    if (stillOurs) ::DeleteFileA(m_strPath);
    m_strPath.Empty();
}

}  // namespace tarvel::transfer
