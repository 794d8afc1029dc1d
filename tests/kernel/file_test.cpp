/*
 * Tests CFile, CFileStatus and CFileException against real files in a fresh temporary directory
 * per test: open flags for create, truncate and deny-write, the codes reported on failure,
 * CreateNew's refusal of anything at a path, modes under the umask, buffered reads and writes, and
 * full-disk handling. Each test makes its files through the fixture helpers, runs CFile
 * operations, and checks the results both through CFile and by reading the bytes on disk with
 * plain streams. Open failures come back through a CFileException the caller passes in, while
 * failures after open are thrown as pointers that ThrownOsError catches and releases.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "platform/kernel/file.h"
#include "platform/kernel/last_error.h"

namespace {
// Resuming keeps existing bytes through modeNoTruncate, starting fresh truncates, uploading only
// reads; all three deny other writers.
constexpr UINT kDownloadExisting = CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyWrite;
constexpr UINT kDownloadNew = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite;
constexpr UINT kUpload = CFile::modeRead | CFile::shareDenyWrite;

class FileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the buffer must be writable, and its changed
        // contents become the directory name.
        char pattern[] = "/tmp/tarvel-kernel-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // Removes the whole tree, links included, so no test sees another's files.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // The ofstream temporary is closed at the end of the statement, so the bytes are on disk
    // before the returned path is used.
    std::string Existing(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }
    static std::string Content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string m_dir;
};

// Runs `action` and returns the thrown CFileException's system error code.
template <typename Action>
LONG ThrownOsError(Action action, int* cause = nullptr) {
    try {
        action();
    } catch (CFileException* e) {
        const LONG code = e->m_lOsError;
        if (cause) *cause = e->m_cause;
        // The exception is caught by pointer and released with Delete only after its code and
        // cause have been copied out.
        e->Delete();
        return code;
    }
    // Reached only when the action returns normally; 0 also makes each caller's comparison fail,
    // since none of them expects 0.
    ADD_FAILURE() << "no CFileException thrown";
    return 0;
}

TEST_F(FileTest, FailedOpensReportTheCodeAUserWouldSee) {
    Existing("plain", "x");
    // A plain file and a folder give the cases something to trip over: a file used as a folder,
    // and a folder opened as a file.
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    const struct {
        std::string name;
        UINT flags;
        LONG osError;
        int cause;
    } cases[] = {
        {"no-folder/package.zip", kDownloadNew, 3, CFileException::badPath},
        {"absent.zip", kUpload, 2, CFileException::fileNotFound},
        {"absent.zip", kDownloadExisting & ~CFile::modeCreate, 2, CFileException::fileNotFound},
        {"plain/child.zip", kDownloadNew, 3, CFileException::badPath},
        {"folder", kDownloadExisting, 5, CFileException::accessDenied},
        {"folder", kUpload, 5, CFileException::accessDenied},
    };
    for (const auto& c : cases) {
        CFile file;
        CFileException error;
        // A fresh CFileException starts at -1, so the later check shows that Open wrote the code.
        EXPECT_EQ(error.m_lOsError, -1);
        EXPECT_FALSE(file.Open(Path(c.name).c_str(), c.flags, &error)) << c.name;
        EXPECT_EQ(error.m_lOsError, c.osError) << c.name;
        EXPECT_EQ(error.m_cause, c.cause) << c.name;
        // Open also sets the thread's last error to the same code.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.osError)) << c.name;
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(FileTest, GetStatusFindsFilesAndDirectories) {
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(m_dir.c_str(), status));
    // The bit 0x10 is set for the temporary directory and clear for the plain file, as the two
    // checks show.
    EXPECT_EQ(status.m_attribute & 0x10, 0x10);

    EXPECT_TRUE(CFile::GetStatus(Existing("five", "12345").c_str(), status));
    EXPECT_EQ(status.m_size, 5);
    EXPECT_EQ(status.m_attribute & 0x10, 0);

    EXPECT_FALSE(CFile::GetStatus(Path("absent").c_str(), status));
}

// A link is something at its own path, even when what it points to is gone.
TEST_F(FileTest, GetStatusSeesLinksThemselves) {
    ASSERT_EQ(::symlink("absent", Path("dangling").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.c_str(), Path("to-folder").c_str()), 0);
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(Path("dangling").c_str(), status));
    EXPECT_TRUE(CFile::GetStatus(Path("to-folder").c_str(), status));
    // to-folder resolves to a directory, yet the bit is clear, so GetStatus describes the link and
    // not its target.
    EXPECT_EQ(status.m_attribute & 0x10, 0);
}

// CreateNew takes a name only when nothing is there: not a file, not a
// link (which it would otherwise write through), not a dangling link.
TEST_F(FileTest, CreateNewRefusesAnythingAlreadyThere) {
    const std::string target = Existing("notes.txt", "mine");
    ASSERT_EQ(::symlink(target.c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(::symlink(Path("elsewhere").c_str(), Path("dangling").c_str()), 0);
    for (const char* name : {"notes.txt", "link", "dangling"}) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.CreateNew(Path(name).c_str(), &error)) << name;
        EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_FILE_EXISTS)) << name;
    }
    // The target keeps its bytes and nothing appeared where the dangling link points, so no
    // refused CreateNew wrote through a link.
    EXPECT_EQ(Content(target), "mine");
    EXPECT_FALSE(std::filesystem::exists(Path("elsewhere")));

    CFile file;
    CFileException error;
    EXPECT_FALSE(file.CreateNew(Path("no-folder/new").c_str(), &error));
    EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_PATH_NOT_FOUND));
}

// A new file gets the mode the umask leaves, is held against other writers,
// and knows itself by identity, not by name.
TEST_F(FileTest, CreateNewMakesAHeldFileThatKnowsItself) {
    // umask 027 strips group write and every bit for others, so the file is expected at 0640.
    const mode_t previous = ::umask(027);
    CFile file;
    const bool created = file.CreateNew(Path("new.zip").c_str());
    ::umask(previous);
    ASSERT_TRUE(created);
    struct stat info {};
    ASSERT_EQ(::stat(Path("new.zip").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    CFile other;
    CFileException error;
    // The new file is held against writers, so a second deny-write open fails with a sharing
    // violation.
    EXPECT_FALSE(other.Open(Path("new.zip").c_str(), kDownloadExisting, &error));
    EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_SHARING_VIOLATION));

    file.Write("abc", 3);
    // Pushes the gathered bytes out so the stream reader below sees them.
    file.FlushToDisk();
    EXPECT_EQ(Content(Path("new.zip")), "abc");
    EXPECT_TRUE(file.IsAt(Path("new.zip").c_str()));
    // After the rename another file takes the old name; IsAt goes by identity, so it is false for
    // the newcomer and true at the moved name.
    ASSERT_EQ(::rename(Path("new.zip").c_str(), Path("moved.zip").c_str()), 0);
    Existing("new.zip", "someone else's");
    EXPECT_FALSE(file.IsAt(Path("new.zip").c_str()));
    EXPECT_TRUE(file.IsAt(Path("moved.zip").c_str()));
    ASSERT_EQ(::symlink(Path("moved.zip").c_str(), Path("link").c_str()), 0);
    // A link to the right file still does not count as the file's own path.
    EXPECT_FALSE(file.IsAt(Path("link").c_str()));
}

// The mode asked for is the create call's own: under umask 0 a file asked
// for 0600 is 0600 from its first moment, never 0666 narrowed later. What
// the umask gives a new file is read without changing the umask.
TEST_F(FileTest, CreateNewGivesTheModeInTheCreateCall) {
    struct Case {
        mode_t umask;
        UINT asked;
        UINT created;
        UINT forNewFile;
    };
    // Each case gives the umask, the mode asked for, the mode expected on the file and what
    // PermissionsForNewFile should report; for example umask 022 with 0666 asked gives 0666 & ~022
    // = 0644, while under umask 0 an asked 0600 stays 0600.
    for (const Case& c : {Case{0, 0600, 0600, 0666}, Case{0, 0640, 0640, 0666}, Case{027, 0600, 0600, 0640},
                          Case{022, 0666, 0644, 0644}}) {
        // Umask and mode go into the name so each case creates a distinct file, since CreateNew
        // refuses existing names.
        const std::string name = Path("private-" + std::to_string(c.umask) + "-" + std::to_string(c.asked));
        const mode_t previous = ::umask(c.umask);
        CFile file;
        const bool created = file.CreateNew(name.c_str(), c.asked);
        const UINT forNewFile = CFile::PermissionsForNewFile();
        // Restoring the mask returns the one in force during the case, which proves neither call
        // changed it.
        const mode_t during = ::umask(previous);
        ASSERT_TRUE(created) << name;
        EXPECT_EQ(during, c.umask) << "the umask was changed";
        EXPECT_EQ(file.GetPermissions(), c.created) << name;
        EXPECT_EQ(forNewFile, c.forNewFile) << name;
    }
}

TEST_F(FileTest, CreateTruncatesUnlessNoTruncateIsGiven) {
    const std::string kept = Existing("kept", "hello");
    const std::string emptied = Existing("emptied", "hello");
    CFile file;
    // With modeNoTruncate "hello" keeps its 5 bytes; kDownloadNew below empties the other file to
    // 0.
    ASSERT_TRUE(file.Open(kept.c_str(), kDownloadExisting));
    EXPECT_EQ(file.GetLength(), 5u);
    file.Close();
    ASSERT_TRUE(file.Open(emptied.c_str(), kDownloadNew));
    EXPECT_EQ(file.GetLength(), 0u);
    file.Close();
    ASSERT_TRUE(file.Open(Path("new").c_str(), kDownloadNew));
    file.Write("abc", 3);
    file.Close();
    EXPECT_EQ(Content(Path("new")), "abc");
}

TEST_F(FileTest, SeekAndSetLengthCutAndExtend) {
    const std::string path = Existing("resume", "hello world");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kDownloadExisting));
    EXPECT_EQ(file.Seek(5, CFile::begin), 5u);
    // Cutting to 5 at position 5, writing "!" and extending to 8 leaves "hello!" followed by two
    // zero bytes from the extension.
    file.SetLength(5);
    EXPECT_EQ(file.GetLength(), 5u);
    file.Write("!", 1);
    file.SetLength(8);
    file.Close();
    EXPECT_EQ(Content(path), std::string("hello!\0\0", 8));
}

TEST_F(FileTest, ReadStopsAtTheEnd) {
    const std::string path = Existing("data", "abcdef");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kUpload));
    char buffer[1024];
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    // Of 6 bytes, 4 are read first, then the remaining 2 of a 1024-byte request, then 0 at the
    // end.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST_F(FileTest, DenyWriteHolderKeepsOtherWritersOutButLetsReadersIn) {
    const std::string path = Existing("shared", "content");
    CFile holder;
    // The holder writes and denies writing, so the table checks which other opens it still admits.
    ASSERT_TRUE(holder.Open(path.c_str(), kDownloadExisting));

    const struct {
        UINT flags;
        bool allowed;
    } others[] = {
        {CFile::modeRead, true},
        {CFile::modeRead | CFile::shareDenyNone, true},
        {CFile::modeWrite, false},
        {CFile::modeReadWrite | CFile::shareDenyNone, false},
        {CFile::modeCreate | CFile::modeWrite, false},  // refused before it could truncate
        {kDownloadExisting, false},
        {kUpload, false},  // it denies writing, but the holder writes
    };
    for (const auto& other : others) {
        CFile file;
        CFileException error;
        // Refused opens report code 32 and cause sharingViolation; opens that only read are
        // admitted, except the kUpload row, which denies writing while the holder writes.
        EXPECT_EQ(file.Open(path.c_str(), other.flags, &error), other.allowed ? TRUE : FALSE) << other.flags;
        if (!other.allowed) {
            EXPECT_EQ(error.m_lOsError, 32) << other.flags;
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation) << other.flags;
        }
    }
    // The content is unchanged, so the refused create-and-write never truncated.
    EXPECT_EQ(Content(path), "content");

    holder.Close();
    CFile writer;
    // Once the holder closes, a plain writer gets in.
    EXPECT_TRUE(writer.Open(path.c_str(), CFile::modeWrite));
}

TEST_F(FileTest, DenyWriteOpenFailsWhileAnotherWriterHasTheFile) {
    const std::string path = Existing("busy", "content");
    CFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeReadWrite | CFile::shareDenyNone));
    CFile secondWriter;
    EXPECT_TRUE(secondWriter.Open(path.c_str(), CFile::modeWrite));

    CFile denier;
    CFileException error;
    // A deny-write open is refused while other writers exist, whether it would write and truncate
    // or only read; the content check shows nothing was truncated.
    EXPECT_FALSE(denier.Open(path.c_str(), kDownloadNew, &error));
    EXPECT_EQ(error.m_lOsError, 32);
    EXPECT_EQ(Content(path), "content");
    EXPECT_FALSE(denier.Open(path.c_str(), kUpload, &error));
    EXPECT_EQ(error.m_lOsError, 32);
}

TEST_F(FileTest, DenyWriteReadersShareTheFile) {
    const std::string path = Existing("upload", "content");
    CFile first;
    CFile second;
    EXPECT_TRUE(first.Open(path.c_str(), kUpload));
    EXPECT_TRUE(second.Open(path.c_str(), kUpload));
    CFile writer;
    CFileException error;
    // Two deny-write readers coexist and together keep a writer out.
    EXPECT_FALSE(writer.Open(path.c_str(), CFile::modeWrite, &error));
    EXPECT_EQ(error.m_lOsError, 32);
}

TEST_F(FileTest, FailuresAfterOpenArriveAsThrownExceptions) {
    const std::string path = Existing("readonly-use", "abc");
    CFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), kUpload));
    int cause = 0;
    // Writing through a read-only handle throws code 5 with cause accessDenied; SetLength throws
    // the same code.
    EXPECT_EQ(ThrownOsError([&] { reader.Write("x", 1); }, &cause), 5);
    EXPECT_EQ(cause, CFileException::accessDenied);
    EXPECT_EQ(ThrownOsError([&] { reader.SetLength(0); }), 5);
    // Seeking to a negative position throws code 131 with cause badSeek.
    EXPECT_EQ(ThrownOsError([&] { reader.Seek(-1, CFile::begin); }, &cause), 131);
    EXPECT_EQ(cause, CFileException::badSeek);
    reader.Close();
    // After Close, GetLength throws code 6.
    EXPECT_EQ(ThrownOsError([&] { reader.GetLength(); }), 6);
    EXPECT_EQ(Content(path), "abc");
}

// Small writes are gathered, so a full disk may only show when the gathered
// bytes go out: at the latest at Close, which still lets go of the file.
TEST_F(FileTest, FullDiskIsReportedAs112WhereverTheBytesGoOut) {
    const std::string chunk(1024, 'x');
    const std::string large(1024 * 1024, 'x');
    struct Case {
        const char* name;
        std::function<void(CFile&)> lastStep;
    };
    // Four ways for bytes to reach /dev/full: one large write, many small writes that fill the
    // gathering buffer, an explicit Flush, or Close.
    const Case cases[] = {
        {"a large write", [&](CFile& f) { f.Write(large.data(), static_cast<UINT>(large.size())); }},
        {"many small writes",
         [&](CFile& f) {
             for (int i = 0; i < 1024; ++i) f.Write(chunk.data(), 1024);
         }},
        {"Flush",
         [&](CFile& f) {
             f.Write(chunk.data(), 1024);
             f.Flush();
         }},
        {"Close",
         [&](CFile& f) {
             f.Write(chunk.data(), 1024);
             f.Close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFile full;
        // GTEST_SKIP inside the loop ends the whole test as soon as /dev/full cannot be opened.
        if (!full.Open("/dev/full", CFile::modeWrite)) GTEST_SKIP() << "/dev/full is not available";
        int cause = 0;
        EXPECT_EQ(ThrownOsError([&] { c.lastStep(full); }, &cause), 112);
        EXPECT_EQ(cause, CFileException::diskFull);
        // Reported once: what failed is not written again by a later Close.
        EXPECT_NO_THROW(full.Close());
        // Close lets go of the file even after the failure.
        EXPECT_FALSE(full.IsOpen());
    }
}

// Room set aside leaves the file's length and bytes as they were; room the
// disk has not is refused before a byte is written.
TEST_F(FileTest, ReserveSpaceChangesNothingAndRefusesWhatTheDiskHasNot) {
    CFile file;
    ASSERT_TRUE(file.Open(Existing("room.bin", "the user's").c_str(), CFile::modeWrite));
    // A false return means the file system sets no room aside, so the test is skipped rather than
    // failed.
    if (!file.ReserveSpace(1024 * 1024)) GTEST_SKIP() << "this file system sets no room aside";
    EXPECT_EQ(file.GetLength(), 10u);
    // 2^60 bytes exceeds what the disk has, so the request must throw with some nonzero code.
    EXPECT_NE(ThrownOsError([&] { file.ReserveSpace(1ULL << 60); }), 0);
    file.Close();
    EXPECT_EQ(Content(Path("room.bin")), "the user's");
}

// The gathered writes and the read-ahead against a plain string, over a
// random mix of every operation with sizes around the buffer's (a write
// after a cut below the position leaves a hole, read back as zeros).
TEST_F(FileTest, BufferedOperationsMatchTheFileAsWritten) {
    const std::string path = Path("mixed.bin");
    // model holds the bytes the file should hold and position where its position should be; every
    // step applies the same operation to both.
    std::string model;
    std::size_t position = 0;
    // A fixed seed makes a reported step number name the same sequence on every run.
    std::mt19937 random(20261213);
    // Small sizes next to sizes just below, at and above 256 KiB.
    const std::size_t sizes[] = {1, 1024, 4000, 256 * 1024 - 1, 256 * 1024, 300 * 1024};
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    for (int step = 0; step < 400; ++step) {
        const std::size_t size = sizes[random() % std::size(sizes)];
        // Writes are twice as likely (0 and 1); 2 reads, 3 seeks, 4 sets the length, and 5 checks
        // position and length.
        switch (random() % 6) {
        case 0:
        case 1: {
            std::string bytes(size, '\0');
            for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
            file.Write(bytes.data(), static_cast<UINT>(size));
            // A write past the model's end first grows it with zeros, the hole left after a cut;
            // for example a 10-byte model, position 20 and size 4 resize it to 24 bytes with 10
            // through 19 zero.
            if (model.size() < position + size) model.resize(position + size);
            model.replace(position, size, bytes);
            position += size;
            break;
        }
        case 2: {
            std::string bytes(size, '\0');
            const UINT got = file.Read(bytes.data(), static_cast<UINT>(size));
            // Expects what remains past the position, capped at size, and 0 when the position lies
            // at or past the end after a cut.
            const std::size_t expected = position < model.size() ? std::min(size, model.size() - position) : 0;
            ASSERT_EQ(got, expected) << "step " << step;
            if (got != 0) {
                ASSERT_EQ(bytes.substr(0, got), model.substr(position, got)) << "step " << step;
            }
            position += got;
            break;
        }
        case 3:
            // Any target from 0 through the current length, inclusive.
            position = model.empty() ? 0 : random() % (model.size() + 1);
            ASSERT_EQ(file.Seek(static_cast<LONGLONG>(position), CFile::begin), position);
            break;
        case 4: {
            const std::size_t length = model.empty() ? 0 : random() % (model.size() + 1);
            // SetLength leaves the position alone, which may leave it past the new end.
            file.SetLength(length);
            model.resize(length);
            break;
        }
        case 5:
            ASSERT_EQ(file.GetPosition(), position) << "step " << step;
            ASSERT_EQ(file.GetLength(), model.size()) << "step " << step;
            break;
        }
    }
    file.Close();
    // Close must write everything still gathered, so the disk ends up holding exactly the model.
    EXPECT_EQ(Content(path), model);
}

// Cutting a download back to where it resumed drops the gathered bytes
// unwritten, and the position is where the caller left it.
TEST_F(FileTest, CuttingBackBelowTheGatheredBytesDropsThem) {
    const std::string path = Existing("resumed.zip", "first part");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kDownloadExisting));
    // Position 10 is the end of "first part", so writing " and more" makes the length 19.
    file.Seek(10, CFile::begin);
    file.Write(" and more", 9);
    EXPECT_EQ(file.GetLength(), 19u);
    // The cut lands below the gathered bytes: the length drops to 10 and the position stays at 19.
    file.SetLength(10);
    EXPECT_EQ(file.GetPosition(), 19u);
    EXPECT_EQ(file.GetLength(), 10u);
    file.Close();
    EXPECT_EQ(Content(path), "first part");
}

TEST_F(FileTest, DeleteFileReportsMissingFileAndFolder) {
    const std::string path = Existing("partial.zip", "x");
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    // GetStatus takes a CFileStatus reference; the object from make_unique lives until the end of
    // the statement.
    EXPECT_FALSE(CFile::GetStatus(path.c_str(), *std::make_unique<CFileStatus>()));
    // Deleting the same path again gives file-not-found; a path under a missing folder gives
    // path-not-found.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA(Path("no-folder/partial.zip").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}
}  // namespace
