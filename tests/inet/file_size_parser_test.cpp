/*
 * Checks the parsers that read a file's size, kind and modification time from FTP replies: MLST
 * fact lines, SIZE and MDTM answers, the bare time-val that MDTM and MLST's modify fact share, and
 * single LIST lines from Unix-style and DOS-style servers. Times come back as FILETIME counts. A
 * reply that does not read gives an empty optional.
 */
#include "inet/file_size_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel::inet {
namespace {

// The facts come from the line that starts with a space. 5368709120 is larger than 32 bits, so the
// size must be held in 64 bits.
TEST(FileSizeParser, MlstTakesSizeFromTheFactsLine) {
    const auto entry = ParseMlstReply(
        "250-Listing \"/big.bin\":\r\n"
        " type=file;size=5368709120;modify=20240101000000; /big.bin\r\n"
        "250 End MLST.\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size, 5368709120ull);
    EXPECT_FALSE(entry->isDirectory);

    // Fact names are matched without regard to case. An unknown fact such as Sizd is passed over,
    // and the entry still reads.
    const auto dir = ParseMlstReply("250-x\r\n Type=dir;Sizd=4096; /pub\r\n250 End\r\n");
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->isDirectory);
    EXPECT_FALSE(dir->isLink);

    // The size of a link is the link's own.
    for (const char* type : {"OS.unix=slink:/srv/real.bin", "OS.unix=symlink"}) {
        const auto link = ParseMlstReply(std::string("250-x\r\n type=") + type + ";size=13; /link\r\n250 End\r\n");
        ASSERT_TRUE(link) << type;
        EXPECT_TRUE(link->isLink) << type;
    }

    // A size with a stray letter refuses the whole entry. A reply with no facts line gives
    // nothing.
    EXPECT_FALSE(ParseMlstReply("250-x\r\n type=file;size=12a; /f\r\n250 End\r\n"));
    EXPECT_FALSE(ParseMlstReply("250 End\r\n"));
}

// Only a 213 reply counts. 0 is a valid size, which is why the second check falls back to 1. An
// empty number, or one with 23 digits that overflows 64 bits, is refused.
TEST(FileSizeParser, SizeReplyIsA213WithADecimal) {
    EXPECT_EQ(ParseSizeReply("213 5368709120\r\n").value_or(0), 5368709120ull);
    EXPECT_EQ(ParseSizeReply("213 0\r\n").value_or(1), 0u);
    EXPECT_FALSE(ParseSizeReply("213 \r\n"));
    EXPECT_FALSE(ParseSizeReply("213 99999999999999999999999\r\n"));
    EXPECT_FALSE(ParseSizeReply("550 nope\r\n"));
}

// Each time-val read alone, as MDTM's answer and as MLST's modify fact. The
// expected counts are FILETIME values (100 ns since 1601-01-01 UTC).
TEST(FileSizeParser, TimeValsAsMdtmAnswerAndModifyFact) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> filetime;
    };
    // Fractions count in 100 ns steps: .5 adds 5000000. Digits past the seventh are dropped, so
    // .123456789 reads as 1234567. A bare dot, a comma, a trailing Z, month or day 0, day 32,
    // April 31, February 29 in 2023 or 1900, hour 24, minute 60 and second 61 are all refused.
    const Case cases[] = {
        {"19700101000000", 116444736000000000ull},
        {"20240229123456", 133536836960000000ull},
        {"20000229120000", 125962992000000000ull},
        {"16010101000000", 0},
        {"99991231235959", 2650467743990000000ull},
        {"20161231235960", 131277024000000000ull},  // a leap second: the next minute's first
        {"20240229123456.5", 133536836965000000ull},
        {"20240229123456.1234567", 133536836961234567ull},
        {"20240229123456.123456789", 133536836961234567ull},
        {"20240229123456.", std::nullopt},
        {"20240229123456,5", std::nullopt},
        {"20240229123456.5Z", std::nullopt},
        {"20240029123456", std::nullopt},
        {"20241329123456", std::nullopt},
        {"20240200123456", std::nullopt},
        {"20240132123456", std::nullopt},
        {"20240431000000", std::nullopt},
        {"20230229000000", std::nullopt},
        {"19000229000000", std::nullopt},
        {"20240229243456", std::nullopt},
        {"20240229126056", std::nullopt},
        {"20240229123461", std::nullopt},
        {"15991231235959", std::nullopt},  // before 1601: no FILETIME holds it
        {"2024022912345", std::nullopt},
        {"", std::nullopt},
        {"2024O229123456", std::nullopt},
        {"2024-02-29 12:34:56", std::nullopt},
        {"+2024022912345", std::nullopt},
        {" 20240229123456", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseTimeVal(c.text), c.filetime);
        // The same text after "213 " must give the same result as the bare time-val.
        EXPECT_EQ(ParseMdtmReply(std::string("213 ") + c.text + "\r\n"), c.filetime);
        // A modify fact that does not read leaves the time unknown, not the entry.
        const auto entry =
            ParseMlstReply(std::string("250-x\r\n type=file;size=7;modify=") + c.text + "; /f\r\n250 End\r\n");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->size, 7u);
        EXPECT_EQ(entry->modified, c.filetime);
    }
    // Trailing spaces after the time-val are accepted. A path after it refuses the reply.
    EXPECT_EQ(ParseMdtmReply("213 19700101000000  \r\n"), 116444736000000000ull);
    EXPECT_FALSE(ParseMdtmReply("550 Not available.\r\n"));
    EXPECT_FALSE(ParseMdtmReply("213 19700101000000 /f\r\n"));
    // Fact names are not case sensitive; without one the time is unknown.
    EXPECT_EQ(ParseMlstReply("250-x\r\n Modify=19700101000000;size=1; /f\r\n250 End\r\n").value().modified,
              116444736000000000ull);
    EXPECT_FALSE(ParseMlstReply("250-x\r\n type=file;size=1; /f\r\n250 End\r\n").value().modified);
}

// In a Unix line, the first character marks a directory or a link, and the name is the rest of the
// line, spaces included, without " -> target". In a DOS line, <DIR> stands where the size would be
// and reads as size 0.
TEST(FileSizeParser, ListLinesOfUnixAndDosServers) {
    struct Case {
        const char* line;
        unsigned long long size;
        const char* name;
        bool isDirectory;
        bool isLink = false;
    };
    const Case cases[] = {
        {"-rw-r--r--   1 owner group   5368709120 Jan 01 12:00 big file.bin\r\n", 5368709120ull, "big file.bin", false},
        {"-rw-r--r-- 1 ftp 42 Mar  3  2020 short.txt", 42, "short.txt", false},
        {"drwxr-xr-x   2 owner group   4096 Dec 31 23:59 pub", 4096, "pub", true},
        {"lrwxrwxrwx   1 owner group   7 Feb 02 10:00 link -> target", 7, "link", false, true},
        {"01-31-24  09:15PM             12345 report.zip", 12345, "report.zip", false},
        {"01-31-24  09:15PM       <DIR>          folder", 0, "folder", true},
    };
    for (const auto& c : cases) {
        const auto entry = ParseListLine(c.line);
        ASSERT_TRUE(entry) << c.line;
        EXPECT_EQ(entry->size, c.size) << c.line;
        EXPECT_EQ(entry->name, c.name) << c.line;
        EXPECT_EQ(entry->isDirectory, c.isDirectory) << c.line;
        EXPECT_EQ(entry->isLink, c.isLink) << c.line;
        EXPECT_FALSE(entry->modified) << c.line;  // a listing's dates are not read
    }
    // A "total" line, and a line whose size field is not a number, give no entry.
    EXPECT_FALSE(ParseListLine("total 12"));
    EXPECT_FALSE(ParseListLine("-rw-r--r-- 1 owner group size Jan 01 12:00 x"));
}

}  // namespace
}  // namespace tarvel::inet
