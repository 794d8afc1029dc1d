// The record kept beside a partial download: its text read strictly (a
// record and nothing else, ranges in order within the file), its file
// replaced all at once and private, and read only where the reader alone
// could have put it.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/signed_list/temp_folder.h"
#include "transfer/partial_download_record.h"

namespace tarvel::test {
namespace {

using signed_list::test::ReadWholeFile;
using signed_list::test::TempFolder;
using transfer::ByteRange;
using transfer::PartialDownloadRecord;

constexpr mode_t kPrivate = 0600;

// The record whose formatted text is exactly kSampleText: three ranges in order, apart from each
// other, the last ending at the file size of 1000, so BytesDone gives 100 + 150 + 100 = 350.
PartialDownloadRecord SampleRecord() {
    PartialDownloadRecord record;
    record.host = "ftp.example.com";
    record.port = 21;
    record.user = "reader";
    record.remotePath = "/pub/Tarvel 2.0/pkg.zip";
    record.fileSize = 1000;
    record.modifiedTime = 133000000000000000ULL;
    record.done = {{0, 100}, {300, 450}, {900, 1000}};
    record.partialName = "pkg.zip.k3x9q2.partial-download";
    return record;
}

// Keys in the order the formatter writes them, every line ended by a single LF, with one done line
// per range and the done lines last.
const std::string kSampleText =
    "tarvel-partial-download 1\n"
    "host ftp.example.com\n"
    "port 21\n"
    "user reader\n"
    "path /pub/Tarvel 2.0/pkg.zip\n"
    "size 1000\n"
    "modified 133000000000000000\n"
    "partial pkg.zip.k3x9q2.partial-download\n"
    "done 0 100\n"
    "done 300 450\n"
    "done 900 1000\n";

// The sample text with its first `from` replaced by `to`.
std::string SampleWith(const std::string& from, const std::string& to) {
    // Throwing when `from` is absent makes a case that matches nothing fail loudly, instead of
    // quietly testing the unchanged valid sample.
    std::string text = kSampleText;
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("not in the sample: " + from);
    return text.replace(at, from.size(), to);
}

// `count` one-byte ranges with a byte between each two, and room for more.
PartialDownloadRecord RecordWithRanges(std::size_t count) {
    // Starts from the sample so every field but the ranges and the size stays valid.
    PartialDownloadRecord record = SampleRecord();
    record.done.clear();
    // The counter is ULONGLONG so 2 * i is worked in 64 bits. The gap byte between ranges keeps
    // them from meeting and being joined into one.
    for (ULONGLONG i = 0; i < count; ++i) record.done.push_back({2 * i, 2 * i + 1});
    // The size leaves two bytes past the last range. For count 3 the ranges end at 5 and the size
    // is 8, so a further range {6, 7} still lies within the size. The "too many ranges" case
    // relies on this room.
    record.fileSize = 2 * count + 2;
    return record;
}

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    // lstat reports a link's own mode, not its target's. Only the permission and special bits are
    // kept. A failed lstat gives 0, which never equals kPrivate.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so the comparisons with expected name lists do not depend on the order of directory
    // iteration.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PartialDownloadRecordText, FormatsTheSampleAndReadsItBack) {
    // Format and Parse agree on the sample: formatting gives the exact text, and parsing that text
    // gives an equal record.
    EXPECT_EQ(transfer::FormatPartialDownloadRecord(SampleRecord()), kSampleText);
    EXPECT_EQ(transfer::ParsePartialDownloadRecord(kSampleText), SampleRecord());
}

// Values keep every byte but LF and NUL: spaces anywhere, CR, bytes past
// ASCII; an empty user is anonymous; numbers reach their types' ends.
TEST(PartialDownloadRecordText, OddValuesRoundTrip) {
    PartialDownloadRecord record = SampleRecord();
    record.host = "::1";
    record.port = 65535;
    record.user.clear();
    // Leading and trailing blanks, doubled spaces, a CR, a tab and UTF-8 bytes all have to survive
    // the round trip unchanged.
    record.remotePath = " /a  b\r/\xe5\xa5\x97\xe4\xbb\xb6 \t";
    record.fileSize = UINT64_MAX;
    record.modifiedTime = UINT64_MAX;
    // A range ending at UINT64_MAX is allowed here only because the file size is UINT64_MAX too.
    record.done = {{0, 1}, {UINT64_MAX - 1, UINT64_MAX}};
    const std::string text = transfer::FormatPartialDownloadRecord(record);
    // Format signals refusal with an empty string, so an empty result is caught here before
    // parsing.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(transfer::ParsePartialDownloadRecord(text), record);
    // A record with no ranges at all formats and parses back as well.
    record.done.clear();
    EXPECT_EQ(transfer::ParsePartialDownloadRecord(transfer::FormatPartialDownloadRecord(record)), record);
}

TEST(PartialDownloadRecordText, KeysInAnyOrderAndRangesThatMeetJoined) {
    const std::string text =
        "tarvel-partial-download 1\n"
        "done 0 10\n"
        "modified 7\n"
        "done 10 20\n"
        "size 50\n"
        "path p\n"
        "done 20 30\n"
        "user \n"
        "done 40 50\n"
        "port 2121\n"
        "partial .p q\n"
        "host h\n";
    const std::optional<PartialDownloadRecord> record = transfer::ParsePartialDownloadRecord(text);
    ASSERT_TRUE(record);
    // {0,10}, {10,20} and {20,30} meet end to start and are joined into {0,30}. The gap from 30 to
    // 40 keeps {40,50} apart.
    EXPECT_EQ(record->done, (std::vector<ByteRange>{{0, 30}, {40, 50}}));
    // "user " with its space and nothing after reads as an empty user. "user" without the space is
    // refused, as a later case shows.
    EXPECT_EQ(record->user, "");
    EXPECT_EQ(record->port, 2121U);
    // A partial name may begin with a dot and contain a space, as long as it has no slash and is
    // not . or ..
    EXPECT_EQ(record->partialName, ".p q");
    // Counted on the joined ranges: 30 + 10 = 40.
    EXPECT_EQ(transfer::BytesDone(*record), 40U);
}

TEST(PartialDownloadRecordText, RefusesWhatIsNotExactlyARecord) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The sample without its final LF.
    const std::string oneLess = kSampleText.substr(0, kSampleText.size() - 1);
    // Each case breaks one rule of an otherwise valid sample. "too many ranges" appends one range
    // to a record that already holds the most allowed, placed in the room RecordWithRanges leaves
    // under the size. "too long" pads the path by kMostRecordBytes so the text passes the byte
    // limit.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"other version", SampleWith("download 1\n", "download 2\n")},
        {"no first line", kSampleText.substr(kSampleText.find('\n') + 1)},
        {"first line with a blank", SampleWith("download 1\n", "download 1 \n")},
        {"last line without its end", oneLess},
        {"CR LF ends", SampleWith("port 21\n", "port 21\r\n")},
        {"an empty line", SampleWith("port 21\n", "port 21\n\n")},
        {"a NUL", SampleWith("reader", std::string("rea\0der", 7))},
        {"host missing", SampleWith("host ftp.example.com\n", "")},
        {"user missing", SampleWith("user reader\n", "")},
        {"modified missing", SampleWith("modified 133000000000000000\n", "")},
        {"key without its space", SampleWith("user reader\n", "user\n")},
        {"path repeated", SampleWith("size 1000\n", "path /x\nsize 1000\n")},
        {"unknown key", SampleWith("size 1000\n", "size 1000\nmode binary\n")},
        {"key in capitals", SampleWith("port 21", "PORT 21")},
        {"host empty", SampleWith("host ftp.example.com", "host ")},
        {"path empty", SampleWith("path /pub/Tarvel 2.0/pkg.zip", "path ")},
        {"partial missing", SampleWith("partial pkg.zip.k3x9q2.partial-download\n", "")},
        {"partial empty", SampleWith("partial pkg.zip.k3x9q2.partial-download", "partial ")},
        {"partial in a folder", SampleWith("partial pkg", "partial sub/pkg")},
        {"partial out of the folder", SampleWith("partial pkg", "partial ../pkg")},
        {"partial the folder", SampleWith("partial pkg.zip.k3x9q2.partial-download", "partial .")},
        {"partial its parent", SampleWith("partial pkg.zip.k3x9q2.partial-download", "partial ..")},
        {"port with a sign", SampleWith("port 21", "port +21")},
        {"port negative", SampleWith("port 21", "port -21")},
        {"port past 65535", SampleWith("port 21", "port 65536")},
        {"port with a leading zero", SampleWith("port 21", "port 021")},
        {"port with a blank after", SampleWith("port 21", "port 21 ")},
        {"port empty", SampleWith("port 21", "port ")},
        {"size in hexadecimal", SampleWith("size 1000", "size 0x3e8")},
        {"size past 64 bits", SampleWith("size 1000", "size 18446744073709551616")},
        {"modified 0", SampleWith("modified 133000000000000000", "modified 0")},
        {"range with one number", SampleWith("done 0 100", "done 0")},
        {"range with three numbers", SampleWith("done 0 100", "done 0 100 200")},
        {"range with two blanks", SampleWith("done 0 100", "done 0  100")},
        {"range with a sign", SampleWith("done 0 100", "done +0 100")},
        {"range empty", SampleWith("done 0 100", "done 100 100")},
        {"range backwards", SampleWith("done 0 100", "done 100 0")},
        {"ranges out of order", SampleWith("done 0 100\ndone 300 450", "done 300 450\ndone 0 100")},
        {"ranges overlapping", SampleWith("done 0 100", "done 0 301")},
        {"range past the size", SampleWith("done 900 1000", "done 900 1001")},
        {"range past 64 bits", SampleWith("done 900 1000", "done 900 99999999999999999999")},
        {"too many ranges", transfer::FormatPartialDownloadRecord(RecordWithRanges(transfer::kMostRecordRanges)) +
                                "done " + std::to_string(2 * transfer::kMostRecordRanges) + " " +
                                std::to_string(2 * transfer::kMostRecordRanges + 1) + "\n"},
        {"too long", SampleWith("path /pub", "path /" + std::string(transfer::kMostRecordBytes, 'p'))},
    };
    // SCOPED_TRACE names the failing case in the message. Every case must parse to no record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(transfer::ParsePartialDownloadRecord(c.text));
    }
}

// The text and the limits agree: the most ranges a record may name still fit
// in its most bytes only where the numbers are short, and a record past
// either limit is not written.
TEST(PartialDownloadRecordText, FormatRefusesWhatCouldNotBeReadBack) {
    struct Case {
        const char* name;
        PartialDownloadRecord record;
    };
    // Builds each case by applying one change to a fresh copy of the sample.
    const auto changed = [](auto change) {
        PartialDownloadRecord record = SampleRecord();
        change(record);
        return record;
    };
    const std::vector<Case> cases = {
        {"LF in the host", changed([](auto& r) { r.host = "a\nsize 5"; })},
        {"LF in the path", changed([](auto& r) { r.remotePath += "\n"; })},
        {"NUL in the user", changed([](auto& r) { r.user = std::string("a\0b", 3); })},
        {"host empty", changed([](auto& r) { r.host.clear(); })},
        {"path empty", changed([](auto& r) { r.remotePath.clear(); })},
        {"partial empty", changed([](auto& r) { r.partialName.clear(); })},
        {"partial with a slash", changed([](auto& r) { r.partialName = "../x"; })},
        {"LF in the partial", changed([](auto& r) { r.partialName += "\n"; })},
        {"port past 65535", changed([](auto& r) { r.port = 65536; })},
        {"modified 0", changed([](auto& r) { r.modifiedTime = 0; })},
        {"range empty", changed([](auto& r) {
             // The middle range is made empty, its start equal to its end.
             r.done[1] = {300, 300};
         })},
        {"ranges out of order", changed([](auto& r) { std::swap(r.done[0], r.done[1]); })},
        {"ranges overlapping", changed([](auto& r) { r.done[1].end = 901; })},
        {"range past the size", changed([](auto& r) { r.fileSize = 999; })},
        {"too many ranges", RecordWithRanges(transfer::kMostRecordRanges + 1)},
        {"too long", changed([](auto& r) { r.user = std::string(transfer::kMostRecordBytes, 'u'); })},
    };
    // Format gives an empty string for every refused record rather than text that Parse would
    // reject.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transfer::FormatPartialDownloadRecord(c.record), "");
    }
    // Exactly kMostRecordRanges ranges, all with short numbers, still format within the byte limit
    // and read back equal.
    const std::string most = transfer::FormatPartialDownloadRecord(RecordWithRanges(transfer::kMostRecordRanges));
    ASSERT_FALSE(most.empty());
    EXPECT_EQ(transfer::ParsePartialDownloadRecord(most), RecordWithRanges(transfer::kMostRecordRanges));
}

TEST(PartialDownloadRecordText, FitsOnlyAPartialFileThatHoldsEveryRange) {
    struct Case {
        ULONGLONG partialLength;
        bool fits;
    };
    // With the sample's last range ending at 1000, only a partial file of length 1000 fits. Both
    // 999 and 1001 are refused, and so is an empty file.
    const std::vector<Case> cases = {{0, false}, {999, false}, {1000, true}, {1001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partialLength);
        EXPECT_EQ(transfer::RecordFitsPartialFile(SampleRecord(), c.partialLength), c.fits);
    }
    // With the last range ending at 450, a length of 450 fits and 449 does not. In every case
    // shown, the fit holds just where the length equals the end of the last range.
    PartialDownloadRecord early = SampleRecord();
    early.done = {{0, 100}, {300, 450}};
    EXPECT_TRUE(transfer::RecordFitsPartialFile(early, 450));
    EXPECT_FALSE(transfer::RecordFitsPartialFile(early, 449));
    early.done.clear();
    // A record with no ranges fits only an empty partial file in the cases shown, and counts zero
    // bytes done.
    EXPECT_TRUE(transfer::RecordFitsPartialFile(early, 0));
    EXPECT_EQ(transfer::BytesDone(early), 0U);
    EXPECT_EQ(transfer::BytesDone(SampleRecord()), 350U);
}

class PartialDownloadRecordFile : public testing::Test {
protected:
    // The record lives in a fresh temporary folder owned by the fixture. RecordName gives the same
    // path as the CString the record API takes.
    std::filesystem::path RecordPath() const { return m_folder.Path() / "pkg.zip.partial-record"; }
    CString RecordName() const { return CString(RecordPath().c_str()); }

    TempFolder m_folder;
};

// Written whole and private whatever the umask (even one that takes the
// owner's write), over an older record, and nothing else left in the folder.
TEST_F(PartialDownloadRecordFile, WrittenPrivateAndReadBack) {
    // 0277 would strip the owner's write and every group and other bit from a new file. The write
    // must still leave the record at 0600.
    constexpr mode_t kNarrowMask = 0277;
    const mode_t previousMask = ::umask(kNarrowMask);
    const DWORD first = transfer::WritePartialDownloadRecord(RecordName(), RecordWithRanges(3));
    ::umask(previousMask);
    ASSERT_EQ(first, ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(RecordPath()), kPrivate);
    EXPECT_EQ(transfer::ReadPartialDownloadRecord(RecordName()), RecordWithRanges(3));

    // A second write replaces the existing record. The whole file must then equal the sample text,
    // still private.
    ASSERT_EQ(transfer::WritePartialDownloadRecord(RecordName(), SampleRecord()), ERROR_SUCCESS);
    EXPECT_EQ(ReadWholeFile(RecordPath()), kSampleText);
    EXPECT_EQ(ModeOf(RecordPath()), kPrivate);
    EXPECT_EQ(transfer::ReadPartialDownloadRecord(RecordName()), SampleRecord());
    // Only the record remains, so replacing it left no temporary file behind.
    EXPECT_EQ(NamesIn(m_folder.Path()), std::vector<std::string>{RecordPath().filename().string()});
}

// A record that could not be read back is not written, and the old one stays.
TEST_F(PartialDownloadRecordFile, ARecordThatCannotBeReadBackIsNotWritten) {
    ASSERT_EQ(transfer::WritePartialDownloadRecord(RecordName(), SampleRecord()), ERROR_SUCCESS);
    PartialDownloadRecord broken = SampleRecord();
    broken.remotePath = "a\nb";
    // The LF in the path makes Format refuse, so the write fails with ERROR_INVALID_PARAMETER
    // before touching the file, and the old bytes stay.
    EXPECT_EQ(transfer::WritePartialDownloadRecord(RecordName(), broken), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadWholeFile(RecordPath()), kSampleText);
}

// A link at the path is replaced by the write, never written through; read,
// it is no record, whatever it points to.
TEST_F(PartialDownloadRecordFile, ALinkAtThePathIsNeverFollowed) {
    const std::filesystem::path elsewhere = m_folder.Write("elsewhere", kSampleText);
    ::chmod(elsewhere.c_str(), kPrivate);
    ASSERT_TRUE(transfer::ReadPartialDownloadRecord(CString(elsewhere.c_str())));
    std::filesystem::create_symlink(elsewhere, RecordPath());
    EXPECT_FALSE(transfer::ReadPartialDownloadRecord(RecordName()));

    // The write puts a plain file where the link was. The link's target keeps the sample text.
    ASSERT_EQ(transfer::WritePartialDownloadRecord(RecordName(), RecordWithRanges(2)), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::is_symlink(RecordPath()));
    EXPECT_EQ(ReadWholeFile(elsewhere), kSampleText);
    EXPECT_EQ(transfer::ReadPartialDownloadRecord(RecordName()), RecordWithRanges(2));
}

TEST_F(PartialDownloadRecordFile, ReadOnlyFromAPlainFileOfTheReadersAlone) {
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"private", kSampleText, 0600},
        {"readable by all", kSampleText, 0644},
        {"group may write", kSampleText, 0620},
        {"others may write", kSampleText, 0602},
        {"too long", kSampleText + std::string(transfer::kMostRecordBytes, '\n'), 0600},
        {"not well-formed", SampleWith("port 21", "port x"), 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = m_folder.Write(c.name, c.text);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // Expected readable only when neither group nor others may write and the text is exactly
        // the sample. A mode of 0644, readable by all, still reads.
        const bool trusted = (c.mode & (S_IWGRP | S_IWOTH)) == 0 && c.text == kSampleText;
        EXPECT_EQ(transfer::ReadPartialDownloadRecord(CString(path.c_str())).has_value(), trusted);
    }
    EXPECT_FALSE(transfer::ReadPartialDownloadRecord(RecordName()));  // absent
    // A FIFO at the path is no plain file, so no record is read from it.
    ASSERT_EQ(::mkfifo(RecordPath().c_str(), kPrivate), 0);
    EXPECT_FALSE(transfer::ReadPartialDownloadRecord(RecordName()));
    // A folder is refused as well.
    EXPECT_FALSE(transfer::ReadPartialDownloadRecord(CString(m_folder.Path().c_str())));
}

TEST_F(PartialDownloadRecordFile, ARecordOfAnotherUserIsNotRead) {
    // Only root can hand a file to another user, so the test skips otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(transfer::WritePartialDownloadRecord(RecordName(), SampleRecord()), ERROR_SUCCESS);
    // The mode stays private, but the owner is now nobody. The read refuses a file the reader does
    // not own.
    ASSERT_EQ(::chown(RecordPath().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_FALSE(transfer::ReadPartialDownloadRecord(RecordName()));
}

// The write as a user who may not add to the folder: root may add anywhere,
// so a child process does it as nobody. The code of the write, or ~0u.
DWORD WriteAsUserWithoutWriteAccess(const std::filesystem::path& folder, const CString& path) {
    if (::geteuid() != 0) {
        // Without root, the folder is left with owner read and search only, so no entry can be
        // added to it. Full owner access is given back right after the write.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        const DWORD code = transfer::WritePartialDownloadRecord(path, RecordWithRanges(2));
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        return code;
    }
    const passwd* nobody = ::getpwnam("nobody");
    // ~0u means the write could not be tried or its code was not obtained.
    if (nobody == nullptr) return ~0U;
    // Others may search and list the folder but not add to it, so the child running as nobody
    // reaches the path yet cannot create a file.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
        ::_exit(dropped ? static_cast<int>(transfer::WritePartialDownloadRecord(path, RecordWithRanges(2))) : 255);
    }
    int status = 0;
    // A failed fork, a failed wait or a child that did not exit normally all give ~0u. WEXITSTATUS
    // keeps only the low 8 bits of the code.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return ~0U;
    return static_cast<DWORD>(WEXITSTATUS(status));
}

// A write that fails at any step leaves the old record as it was and no
// new file: the folder takes none, or the rename is refused.
TEST_F(PartialDownloadRecordFile, AFailedWriteLeavesTheOldRecord) {
    ASSERT_EQ(transfer::WritePartialDownloadRecord(RecordName(), SampleRecord()), ERROR_SUCCESS);
    // The denied write must report ERROR_ACCESS_DENIED, keep the old bytes and leave no new file
    // in the folder.
    EXPECT_EQ(WriteAsUserWithoutWriteAccess(m_folder.Path(), RecordName()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadWholeFile(RecordPath()), kSampleText);
    EXPECT_EQ(NamesIn(m_folder.Path()), std::vector<std::string>{RecordPath().filename().string()});

    const std::filesystem::path folderInTheWay = m_folder.Path() / "taken";
    // A non-empty folder stands at the target name, so the final rename onto it cannot succeed.
    m_folder.Write("taken/inside", "x");
    // Any failure code is accepted. The folder's content and the list of names must stay as they
    // were.
    EXPECT_NE(transfer::WritePartialDownloadRecord(CString(folderInTheWay.c_str()), SampleRecord()), ERROR_SUCCESS);
    EXPECT_EQ(ReadWholeFile(folderInTheWay / "inside"), "x");
    EXPECT_EQ(NamesIn(m_folder.Path()), (std::vector<std::string>{RecordPath().filename().string(), "taken"}));
}

}  // namespace
}  // namespace tarvel::test
