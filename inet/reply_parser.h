// Splits the control connection's byte stream into FTP replies: one line
// "ddd text", or a multi-line reply that opens with "ddd-" and ends at the
// first line that starts with the same code and a blank. Lines and replies
// are bounded, so a hostile server cannot make the client grow without end.
// Blank lines between replies are passed over (a bounded number of them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel::inet {

struct FtpReply {
    int code = 0;      // 100..699
    std::string text;  // every line as received, line ends included
};

class ReplyParser {
public:
    static constexpr std::size_t kMaxLineLength = 8192;
    static constexpr std::size_t kMaxLines = 1000;

    enum class Status { NeedMore, Complete, Malformed, TooLong };

    // Takes bytes from the front of `input` up to the end of the first complete
    // reply; `consumed` tells how many. After Complete, TakeReply gives it and
    // the parser is ready for the next reply. Malformed and TooLong are final.
    Status Feed(std::string_view input, std::size_t& consumed);
    FtpReply TakeReply();

private:
    Status EndLine();

    std::string m_line;
    FtpReply m_reply;
    std::size_t m_lines = 0;
    std::size_t m_blankLines = 0;
    bool m_multiLine = false;
    Status m_status = Status::NeedMore;
};

}  // namespace tarvel::inet
