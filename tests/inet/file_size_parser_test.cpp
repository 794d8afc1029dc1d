#include "inet/file_size_parser.h"

#include <gtest/gtest.h>

namespace tarvel::inet {
namespace {

TEST(FileSizeParser, MlstTakesSizeFromTheFactsLine) {
    const auto entry = ParseMlstReply(
        "250-Listing \"/big.bin\":\r\n"
        " type=file;size=5368709120;modify=20240101000000; /big.bin\r\n"
        "250 End MLST.\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size, 5368709120ull);
    EXPECT_FALSE(entry->isDirectory);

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

    EXPECT_FALSE(ParseMlstReply("250-x\r\n type=file;size=12a; /f\r\n250 End\r\n"));
    EXPECT_FALSE(ParseMlstReply("250 End\r\n"));
}

TEST(FileSizeParser, SizeReplyIsA213WithADecimal) {
    EXPECT_EQ(ParseSizeReply("213 5368709120\r\n").value_or(0), 5368709120ull);
    EXPECT_EQ(ParseSizeReply("213 0\r\n").value_or(1), 0u);
    EXPECT_FALSE(ParseSizeReply("213 \r\n"));
    EXPECT_FALSE(ParseSizeReply("213 99999999999999999999999\r\n"));
    EXPECT_FALSE(ParseSizeReply("550 nope\r\n"));
}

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
    }
    EXPECT_FALSE(ParseListLine("total 12"));
    EXPECT_FALSE(ParseListLine("-rw-r--r-- 1 owner group size Jan 01 12:00 x"));
}

}  // namespace
}  // namespace tarvel::inet
