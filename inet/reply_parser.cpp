#include "inet/reply_parser.h"

#include <utility>

#include "inet/ascii.h"

namespace tarvel::inet {
namespace {

// The code of a line that starts with three digits, the first 1..6; 0 otherwise.
// RFC 959, 4.2: a reply starts with a three-digit code whose first digit is 1..5;
// RFC 2228 adds 6yz for protected replies.
int LeadingCode(std::string_view line) {
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
    if (line[0] < '1' || line[0] > '6') return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// RFC 959 ends lines with CRLF (the Telnet end of line); a bare LF is taken too.
std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

ReplyParser::Status ReplyParser::Feed(std::string_view input, std::size_t& consumed) {
    consumed = 0;
    if (m_status == Status::Malformed || m_status == Status::TooLong) return m_status;
    while (consumed < input.size()) {
        const std::string_view rest = input.substr(consumed);
        const std::size_t newline = rest.find('\n');
        const std::size_t take = newline == std::string_view::npos ? rest.size() : newline + 1;
        if (m_line.size() + take > kMaxLineLength + 2) {
            m_status = Status::TooLong;
            return m_status;
        }
        m_line.append(rest.substr(0, take));
        consumed += take;
        if (newline == std::string_view::npos) break;
        m_status = EndLine();
        if (m_status != Status::NeedMore) return m_status;
    }
    return m_status;
}

ReplyParser::Status ReplyParser::EndLine() {
    const std::string_view line = WithoutLineEnd(m_line);
    if (line.size() > kMaxLineLength) return Status::TooLong;
    // Not a reply line under RFC 959; some servers send blank lines between replies.
    if (m_lines == 0 && line.empty()) {
        if (++m_blankLines > kMaxLines) return Status::TooLong;
        m_line.clear();
        return Status::NeedMore;
    }
    if (++m_lines > kMaxLines) return Status::TooLong;
    const int code = LeadingCode(line);
    Status status = Status::NeedMore;
    if (m_lines == 1) {
        // RFC 959, 4.2: "ddd text" is a whole reply; "ddd-text" opens a multi-line one.
        if (code == 0 || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            status = Status::Malformed;
        } else {
            m_reply.code = code;
            m_multiLine = line.size() > 3 && line[3] == '-';
            if (!m_multiLine) status = Status::Complete;
        }
    } else if (code == m_reply.code && (line.size() == 3 || line[3] == ' ')) {
        // RFC 959, 4.2: a multi-line reply ends at the first line that starts with
        // the same code and a space; the lines in between may hold anything.
        status = Status::Complete;
    }
    if (status != Status::Malformed) m_reply.text += m_line;
    m_line.clear();
    return status;
}

FtpReply ReplyParser::TakeReply() {
    FtpReply reply = std::move(m_reply);
    m_reply = FtpReply{};
    m_line.clear();
    m_lines = 0;
    m_blankLines = 0;
    m_multiLine = false;
    m_status = Status::NeedMore;
    return reply;
}

}  // namespace tarvel::inet
