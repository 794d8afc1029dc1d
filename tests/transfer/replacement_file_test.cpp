// The new file a download from byte 0 fills: private from its create call on,
// widened only as it takes the target's name, and known by identity, never
// by name: a file that took its name meanwhile is neither renamed over the
// target nor removed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/signed_list/temp_folder.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/replacement_file.h"

namespace tarvel::test {
namespace {

using signed_list::test::TempFolder;
using transfer::ReplacementFile;

constexpr UINT kPrivate = 0600;

UINT ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask for a scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

class ReplacementFileTest : public testing::Test {
protected:
    std::filesystem::path Target() const { return m_folder.Path() / "pkg.zip"; }

    TempFolder m_folder;
    CFile m_file;
    ReplacementFile m_replacement;
};

// 0600 right after the create, whatever the umask; the mode of the file it
// replaces, or the one the umask gives a new file, only once it has the name.
TEST_F(ReplacementFileTest, PrivateWhileFillingWidenedAtTheRename) {
    struct Case {
        const char* name;
        mode_t umask;
        UINT previous;  // 0: no file at the target
        UINT final;
    };
    const std::vector<Case> cases = {
        {"new file, umask 0", 0, 0, 0666},
        {"new file, umask 027", 027, 0, 0640},
        {"replaces a 0640 file, umask 0", 0, 0640, 0640},
        {"replaces a 0604 file, umask 022", 022, 0604, 0604},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Target());
        if (c.previous != 0) {
            WriteLocal(Target(), "old");
            std::filesystem::permissions(Target(), static_cast<std::filesystem::perms>(c.previous));
        }
        const ScopedUmask mask(c.umask);
        ASSERT_EQ(m_replacement.Create(Target().c_str(), m_file), ERROR_SUCCESS);
        EXPECT_FALSE(m_replacement.IsAway());
        EXPECT_EQ(ModeOf(m_replacement.Path().GetString()), kPrivate);
        m_file.Write("new", 3);
        EXPECT_EQ(ModeOf(m_replacement.Path().GetString()), kPrivate);
        ASSERT_EQ(m_replacement.Commit(m_file), ERROR_SUCCESS);
        EXPECT_EQ(ReadLocal(Target()), "new");
        EXPECT_EQ(ModeOf(Target()), c.final);
        EXPECT_EQ(NamesIn(m_folder.Path()), std::vector<std::string>{"pkg.zip"});
    }
}

// Someone moves the new file away and puts another file (or a link to the
// moved one) at its name: the commit refuses, the discard removes nothing,
// and the target, the moved file and the stranger all stay as they are.
TEST_F(ReplacementFileTest, AFileThatTookTheNewFilesNameIsLeftAlone) {
    enum class End { commit, discard };
    enum class Stranger { file, link };
    struct Case {
        const char* name;
        End end;
        Stranger stranger;
    };
    const std::vector<Case> cases = {
        {"commit, another file", End::commit, Stranger::file},
        {"commit, a link to the moved file", End::commit, Stranger::link},
        {"discard, another file", End::discard, Stranger::file},
        {"discard, a link to the moved file", End::discard, Stranger::link},
    };
    const std::filesystem::path moved = m_folder.Path() / "moved";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLocal(Target(), "the user's");
        std::filesystem::remove(moved);
        ASSERT_EQ(m_replacement.Create(Target().c_str(), m_file), ERROR_SUCCESS);
        m_file.Write("downloaded", 10);
        const std::filesystem::path partial = m_replacement.Path().GetString();
        std::filesystem::rename(partial, moved);
        if (c.stranger == Stranger::file) {
            WriteLocal(partial, "a stranger");
        } else {
            std::filesystem::create_symlink(moved, partial);
        }

        if (c.end == End::commit) {
            EXPECT_NE(m_replacement.Commit(m_file), ERROR_SUCCESS);
        } else {
            m_replacement.Discard(m_file);
        }
        EXPECT_FALSE(m_replacement.IsPending());
        EXPECT_EQ(ReadLocal(Target()), "the user's");
        EXPECT_EQ(ReadLocal(moved), "downloaded");
        EXPECT_TRUE(std::filesystem::is_symlink(partial) == (c.stranger == Stranger::link));
        if (c.stranger == Stranger::file) {
            EXPECT_EQ(ReadLocal(partial), "a stranger");
        }
        std::filesystem::remove(partial);
    }
}

}  // namespace
}  // namespace tarvel::test
