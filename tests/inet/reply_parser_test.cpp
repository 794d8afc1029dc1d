/*
 * Tests ReplyParser, which parses FTP server replies incrementally. Each case passes bytes to
 * Feed, which reports how many bytes it consumed and a Status; once the status is Complete, the
 * finished reply is read with TakeReply. The cases cover single-line and multi-line replies, input
 * split across calls, bare line feeds, limits on line length and line count, and lines that are no
 * reply.
 */
#include "inet/reply_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::inet {
namespace {

struct Fed {
    ReplyParser::Status status;
    std::size_t consumed;
};

// Feeds the whole input in one call and returns both the status and the consumed count, so a test
// can check where the parser stopped.
Fed FeedAll(ReplyParser& parser, std::string_view input) {
    std::size_t consumed = 0;
    const auto status = parser.Feed(input, consumed);
    return {status, consumed};
}

TEST(ReplyParser, SingleLineReplyIsCompleteAtItsLineEnd) {
    ReplyParser parser;
    const auto fed = FeedAll(parser, "200 Type set to I.\r\n");
    ASSERT_EQ(fed.status, ReplyParser::Status::Complete);
    const FtpReply reply = parser.TakeReply();
    EXPECT_EQ(reply.code, 200);
    EXPECT_EQ(reply.text, "200 Type set to I.\r\n");
}

TEST(ReplyParser, MultiLineReplyEndsOnlyAtSameCodeFollowedByBlank) {
    // Inner lines may start with other codes, or with the same code and a dash.
    const std::string text =
        "211-Features:\r\n"
        " MLST size*;\r\n"
        "213 looks like an end but is another code\r\n"
        "211-still inside\r\n"
        "211 End\r\n";
    ReplyParser parser;
    // The trailing "200 next" is a second reply; consumed must equal only the first reply's size,
    // so the parser stops at that reply's end.
    const auto fed = FeedAll(parser, text + "200 next\r\n");
    ASSERT_EQ(fed.status, ReplyParser::Status::Complete);
    EXPECT_EQ(fed.consumed, text.size());
    const FtpReply reply = parser.TakeReply();
    EXPECT_EQ(reply.code, 211);
    EXPECT_EQ(reply.text, text);
}

TEST(ReplyParser, ByteByByteAndBareLineFeedsGiveTheSameReply) {
    const std::string text = "150-Opening\n150 data connection\n";
    ReplyParser parser;
    ReplyParser::Status status = ReplyParser::Status::NeedMore;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t consumed = 0;
        status = parser.Feed(std::string_view(text).substr(i, 1), consumed);
        // Each single byte must be consumed at once, so no byte is held back between calls.
        ASSERT_EQ(consumed, 1u);
        if (i + 1 < text.size()) {
            ASSERT_EQ(status, ReplyParser::Status::NeedMore) << i;
        }
    }
    ASSERT_EQ(status, ReplyParser::Status::Complete);
    EXPECT_EQ(parser.TakeReply().text, text);
}

TEST(ReplyParser, OverlongLineIsRefusedWithoutWaitingForItsEnd) {
    ReplyParser parser;
    // The line has no line end at all, so TooLong must come from the length alone.
    const std::string line = "200 " + std::string(ReplyParser::kMaxLineLength + 10, 'x');
    EXPECT_EQ(FeedAll(parser, line).status, ReplyParser::Status::TooLong);
}

TEST(ReplyParser, TooManyLinesAreRefused) {
    ReplyParser parser;
    std::string text = "211-start\r\n";
    // The opening line plus kMaxLines continuation lines is one line over the limit.
    for (std::size_t i = 0; i < ReplyParser::kMaxLines; ++i) text += " more\r\n";
    EXPECT_EQ(FeedAll(parser, text).status, ReplyParser::Status::TooLong);
}

TEST(ReplyParser, BlankLinesBetweenRepliesArePassedOverWithinBounds) {
    ReplyParser parser;
    const auto fed = FeedAll(parser, "\r\n\n\r\n200 OK\r\n");
    ASSERT_EQ(fed.status, ReplyParser::Status::Complete);
    EXPECT_EQ(parser.TakeReply().text, "200 OK\r\n");

    std::string blanks;
    // The parser is reused after TakeReply; kMaxLines+1 skipped blank lines still count against
    // the line limit.
    for (std::size_t i = 0; i <= ReplyParser::kMaxLines; ++i) blanks += "\r\n";
    EXPECT_EQ(FeedAll(parser, blanks).status, ReplyParser::Status::TooLong);
}

TEST(ReplyParser, LinesThatAreNoReplyAreMalformed) {
    // These are a line with no code, a two-digit code, the out-of-range code 999, and a code
    // followed by neither a space nor a dash.
    for (const char* text : {"hello\r\n", "20 short\r\n", "999 nine\r\n", "200x\r\n"}) {
        ReplyParser parser;
        EXPECT_EQ(FeedAll(parser, text).status, ReplyParser::Status::Malformed) << text;
    }
}

}  // namespace
}  // namespace tarvel::inet
