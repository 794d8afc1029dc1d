#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/kernel/file.h"
#include "platform/kernel/last_error.h"

namespace {
constexpr UINT kDownloadExisting = CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyWrite;
constexpr UINT kDownloadNew = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite;
constexpr UINT kUpload = CFile::modeRead | CFile::shareDenyWrite;

class FileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvel-kernel-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Existing(const std::string& name, const std::string& content) const
    {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }
    static std::string Content(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string m_dir;
};

// Runs `action` and returns the thrown CFileException's system error code.
template <typename Action>
LONG ThrownOsError(Action action, int* cause = nullptr)
{
    try {
        action();
    } catch (CFileException* e) {
        const LONG code = e->m_lOsError;
        if (cause) *cause = e->m_cause;
        e->Delete();
        return code;
    }
    ADD_FAILURE() << "no CFileException thrown";
    return 0;
}

TEST_F(FileTest, FailedOpensReportTheCodeAUserWouldSee)
{
    Existing("plain", "x");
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
        EXPECT_EQ(error.m_lOsError, -1);
        EXPECT_FALSE(file.Open(Path(c.name).c_str(), c.flags, &error)) << c.name;
        EXPECT_EQ(error.m_lOsError, c.osError) << c.name;
        EXPECT_EQ(error.m_cause, c.cause) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.osError)) << c.name;
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(FileTest, GetStatusFindsFilesAndDirectories)
{
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(m_dir.c_str(), status));
    EXPECT_EQ(status.m_attribute & 0x10, 0x10);

    EXPECT_TRUE(CFile::GetStatus(Existing("five", "12345").c_str(), status));
    EXPECT_EQ(status.m_size, 5);
    EXPECT_EQ(status.m_attribute & 0x10, 0);

    EXPECT_FALSE(CFile::GetStatus(Path("absent").c_str(), status));
}

TEST_F(FileTest, CreateTruncatesUnlessNoTruncateIsGiven)
{
    const std::string kept = Existing("kept", "hello");
    const std::string emptied = Existing("emptied", "hello");
    CFile file;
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

TEST_F(FileTest, SeekAndSetLengthCutAndExtend)
{
    const std::string path = Existing("resume", "hello world");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kDownloadExisting));
    EXPECT_EQ(file.Seek(5, CFile::begin), 5u);
    file.SetLength(5);
    EXPECT_EQ(file.GetLength(), 5u);
    file.Write("!", 1);
    file.SetLength(8);
    file.Close();
    EXPECT_EQ(Content(path), std::string("hello!\0\0", 8));
}

TEST_F(FileTest, ReadStopsAtTheEnd)
{
    const std::string path = Existing("data", "abcdef");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kUpload));
    char buffer[1024];
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST_F(FileTest, DenyWriteHolderKeepsOtherWritersOutButLetsReadersIn)
{
    const std::string path = Existing("shared", "content");
    CFile holder;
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
        EXPECT_EQ(file.Open(path.c_str(), other.flags, &error), other.allowed ? TRUE : FALSE) << other.flags;
        if (!other.allowed) {
            EXPECT_EQ(error.m_lOsError, 32) << other.flags;
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation) << other.flags;
        }
    }
    EXPECT_EQ(Content(path), "content");

    holder.Close();
    CFile writer;
    EXPECT_TRUE(writer.Open(path.c_str(), CFile::modeWrite));
}

TEST_F(FileTest, DenyWriteOpenFailsWhileAnotherWriterHasTheFile)
{
    const std::string path = Existing("busy", "content");
    CFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeReadWrite | CFile::shareDenyNone));
    CFile secondWriter;
    EXPECT_TRUE(secondWriter.Open(path.c_str(), CFile::modeWrite));

    CFile denier;
    CFileException error;
    EXPECT_FALSE(denier.Open(path.c_str(), kDownloadNew, &error));
    EXPECT_EQ(error.m_lOsError, 32);
    EXPECT_EQ(Content(path), "content");
    EXPECT_FALSE(denier.Open(path.c_str(), kUpload, &error));
    EXPECT_EQ(error.m_lOsError, 32);
}

TEST_F(FileTest, DenyWriteReadersShareTheFile)
{
    const std::string path = Existing("upload", "content");
    CFile first;
    CFile second;
    EXPECT_TRUE(first.Open(path.c_str(), kUpload));
    EXPECT_TRUE(second.Open(path.c_str(), kUpload));
    CFile writer;
    CFileException error;
    EXPECT_FALSE(writer.Open(path.c_str(), CFile::modeWrite, &error));
    EXPECT_EQ(error.m_lOsError, 32);
}

TEST_F(FileTest, FailuresAfterOpenArriveAsThrownExceptions)
{
    const std::string path = Existing("readonly-use", "abc");
    CFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), kUpload));
    int cause = 0;
    EXPECT_EQ(ThrownOsError([&] { reader.Write("x", 1); }, &cause), 5);
    EXPECT_EQ(cause, CFileException::accessDenied);
    EXPECT_EQ(ThrownOsError([&] { reader.SetLength(0); }), 5);
    EXPECT_EQ(ThrownOsError([&] { reader.Seek(-1, CFile::begin); }, &cause), 131);
    EXPECT_EQ(cause, CFileException::badSeek);
    reader.Close();
    EXPECT_EQ(ThrownOsError([&] { reader.GetLength(); }), 6);
    EXPECT_EQ(Content(path), "abc");
}

TEST_F(FileTest, FullDiskIsReportedAs112)
{
    CFile full;
    if (!full.Open("/dev/full", CFile::modeWrite)) GTEST_SKIP() << "/dev/full is not available";
    const std::string chunk(1024, 'x');
    int cause = 0;
    EXPECT_EQ(ThrownOsError([&] { full.Write(chunk.data(), 1024); }, &cause), 112);
    EXPECT_EQ(cause, CFileException::diskFull);
}

TEST_F(FileTest, DeleteFileReportsMissingFileAndFolder)
{
    const std::string path = Existing("partial.zip", "x");
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(CFile::GetStatus(path.c_str(), *std::make_unique<CFileStatus>()));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA(Path("no-folder/partial.zip").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}
}  // namespace
