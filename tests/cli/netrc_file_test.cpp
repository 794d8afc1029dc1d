// The netrc file on disk: read only when private and the user's own, a
// missing one told apart, a malformed one named with its line, and where
// the file is looked for.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cli/netrc.h"

namespace tarvel::cli {
namespace {

// Owner given to the file in the root-only test, so the file belongs to a uid other than the one
// running the test.
constexpr uid_t kNobody = 65534;

class TempFolder {
public:
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer, and
    // construction throws if no folder was made.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-netrc-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
        m_path = pattern;
    }
    ~TempFolder() {
        // Removal errors go to an error_code, so the destructor never throws, even during
        // unwinding.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Not copyable, so no two objects remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An environment variable set for one test, put back as it was after.
class ScopedEnv {
public:
    // The old value is saved before any change, and a nullptr value unsets the variable instead of
    // setting it.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = getenv(name)) m_old = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts back the saved value, or unsets the variable if it did not exist before.
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// One entry giving a login and password for machine h.
const char* const kText = "machine h login anna password secret\n";

// chmod sets the exact mode regardless of umask, and a failure throws so no case runs on wrong
// bits. Each call writes the same file name inside the folder.
std::string WriteNetrc(const TempFolder& folder, const std::string& text, mode_t mode) {
    const std::string path = (folder.Path() / "netrc").string();
    std::ofstream(path, std::ios::binary) << text;
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod failed");
    return path;
}

struct ModeCase {
    mode_t mode;
    bool read;
};

// Prints the mode in octal, so a failing row reads as 600 or 644.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << std::oct << c.mode; }

class NetrcFileMode : public ::testing::TestWithParam<ModeCase> {};

// Only 0600 and 0400 are read. Any bit for group or others, even group execute in 0610, refuses
// the file, and the error names the path and suggests chmod 600.
TEST_P(NetrcFileMode, OnlyAPrivateFileIsRead) {
    const TempFolder folder;
    const std::string path = WriteNetrc(folder, kText, GetParam().mode);
    const NetrcFileResult result = ReadNetrcFile(path, "h", "");
    if (GetParam().read) {
        EXPECT_EQ(result.status, NetrcFileStatus::Read) << result.error;
        EXPECT_EQ(result.credentials, (NetrcCredentials{"anna", "secret"}));
        EXPECT_EQ(result.error, "");
    } else {
        EXPECT_EQ(result.status, NetrcFileStatus::Refused);
        EXPECT_FALSE(result.credentials);
        EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
        EXPECT_NE(result.error.find("chmod 600"), std::string::npos) << result.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NetrcFileMode,
                         ::testing::Values(ModeCase{0600, true}, ModeCase{0400, true}, ModeCase{0644, false},
                                           ModeCase{0640, false}, ModeCase{0604, false}, ModeCase{0620, false},
                                           ModeCase{0602, false}, ModeCase{0610, false}));

// A missing file gets its own status, Missing, rather than Refused.
TEST(NetrcFile, MissingFileIsToldApart) {
    const TempFolder folder;
    const std::string path = (folder.Path() / "none").string();
    const NetrcFileResult result = ReadNetrcFile(path, "h", "");
    EXPECT_EQ(result.status, NetrcFileStatus::Missing);
    EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("does not exist"), std::string::npos) << result.error;
}

// A private file without the host is a successful read that yields no credentials.
TEST(NetrcFile, FileWithoutTheHostIsReadWithNoCredentials) {
    const TempFolder folder;
    const NetrcFileResult result = ReadNetrcFile(WriteNetrc(folder, kText, 0600), "other", "");
    EXPECT_EQ(result.status, NetrcFileStatus::Read) << result.error;
    EXPECT_FALSE(result.credentials);
}

TEST(NetrcFile, MalformedFileNamesFileAndLine) {
    const TempFolder folder;
    const std::string path = WriteNetrc(folder, "machine h\nlogin", 0600);
    const NetrcFileResult result = ReadNetrcFile(path, "h", "");
    EXPECT_EQ(result.status, NetrcFileStatus::Refused);
    EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("line 2: "), std::string::npos) << result.error;
}

// A path to a folder is refused as not a regular file, not treated as missing.
TEST(NetrcFile, FolderIsRefused) {
    const TempFolder folder;
    const NetrcFileResult result = ReadNetrcFile(folder.Path().string(), "h", "");
    EXPECT_EQ(result.status, NetrcFileStatus::Refused);
    EXPECT_NE(result.error.find("not a regular file"), std::string::npos) << result.error;
}

TEST(NetrcFile, AnotherUsersFileIsRefused) {
    // Giving the file to another user with chown needs root, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file away takes root";
    const TempFolder folder;
    const std::string path = WriteNetrc(folder, kText, 0600);
    // A gid of -1 leaves the group unchanged and the mode stays 0600, so ownership alone must
    // cause the refusal.
    ASSERT_EQ(chown(path.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
    const NetrcFileResult result = ReadNetrcFile(path, "h", "");
    EXPECT_EQ(result.status, NetrcFileStatus::Refused);
    EXPECT_NE(result.error.find("another user"), std::string::npos) << result.error;
}

// A non-empty NETRC wins over HOME, and an empty NETRC falls back to HOME's .netrc. Each block
// restores both variables at its end, before the next block sets them again.
TEST(NetrcFile, DefaultPathPrefersNetrcOverHome) {
    {
        const ScopedEnv netrc("NETRC", "/somewhere/my-netrc");
        const ScopedEnv home("HOME", "/home/anna");
        EXPECT_EQ(DefaultNetrcPath(), "/somewhere/my-netrc");
    }
    {
        const ScopedEnv netrc("NETRC", "");
        const ScopedEnv home("HOME", "/home/anna");
        EXPECT_EQ(DefaultNetrcPath(), "/home/anna/.netrc");
    }
    {
        // With both variables unset, only the form of the path is checked: it must be empty or end
        // in /.netrc.
        const ScopedEnv netrc("NETRC", nullptr);
        const ScopedEnv home("HOME", nullptr);
        const std::string path = DefaultNetrcPath();
        // From the user database, which names a home folder for every user here.
        EXPECT_TRUE(path.empty() || path.ends_with("/.netrc")) << path;
    }
}

}  // namespace
}  // namespace tarvel::cli
