// The FTP reply parser fed a server's byte stream in pieces. The first byte
// gives how many piece lengths follow (0..7), the next bytes those lengths;
// the rest is the stream, fed in pieces of those lengths in turn. Whatever
// the split, the replies and the final status must be those of feeding the
// stream whole, and every reply must be well formed and bounded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inet/reply_parser.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using tarvel::inet::FtpReply;
using tarvel::inet::ReplyParser;
using Status = ReplyParser::Status;

struct Outcome {
    std::vector<FtpReply> replies;
    Status last = Status::NeedMore;
};

void CheckReply(const FtpReply& reply) {
    FUZZ_CHECK(reply.code >= 100 && reply.code <= 699);
    const std::string code = std::to_string(reply.code);
    FUZZ_CHECK(reply.text.compare(0, 3, code) == 0);
    FUZZ_CHECK(reply.text.size() == 3 || reply.text[3] == ' ' || reply.text[3] == '-' || reply.text[3] == '\r' ||
               reply.text[3] == '\n');
    FUZZ_CHECK(!reply.text.empty() && reply.text.back() == '\n');

    std::size_t lines = 0;
    std::string_view rest = reply.text;
    std::string_view lastLine;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        FUZZ_CHECK(end != std::string_view::npos);
        FUZZ_CHECK(end + 1 <= ReplyParser::kMaxLineLength + 2);
        lastLine = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        ++lines;
    }
    FUZZ_CHECK(lines <= ReplyParser::kMaxLines);
    // The closing line repeats the code followed by a blank or the line end.
    if (!lastLine.empty() && lastLine.back() == '\r') lastLine.remove_suffix(1);
    FUZZ_CHECK(lastLine.substr(0, 3) == code);
    FUZZ_CHECK(lastLine.size() == 3 || lastLine[3] == ' ');
}

// Feeds `stream` in pieces as a control connection would: what the parser
// did not consume stays buffered in front of the next piece.
Outcome Run(std::string_view stream, const std::vector<std::size_t>& pieces) {
    ReplyParser parser;
    Outcome outcome;
    std::string pending;
    std::size_t next = 0;
    std::size_t piece = 0;
    while (next < stream.size()) {
        const std::size_t length = pieces.empty() ? stream.size() : pieces[piece++ % pieces.size()];
        const std::string_view chunk = stream.substr(next, length);
        next += chunk.size();
        pending.append(chunk);
        for (;;) {
            std::size_t consumed = 0;
            const Status status = parser.Feed(pending, consumed);
            FUZZ_CHECK(consumed <= pending.size());
            pending.erase(0, consumed);
            outcome.last = status;
            if (status == Status::Complete) {
                outcome.replies.push_back(parser.TakeReply());
                CheckReply(outcome.replies.back());
                if (pending.empty()) break;
                continue;
            }
            if (status == Status::NeedMore) {
                FUZZ_CHECK(pending.empty());
                break;
            }
            // Malformed and TooLong stay, and take nothing more.
            std::size_t again = 1;
            FUZZ_CHECK(parser.Feed(pending, again) == status && again == 0);
            FUZZ_CHECK(parser.Feed("220 ok\r\n", again) == status && again == 0);
            return outcome;
        }
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t count = data[0] % 8;
    if (size < 1 + count) return 0;
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0; i < count; ++i) pieces.push_back(data[1 + i] == 0 ? 1 : data[1 + i]);
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);

    const Outcome split = Run(stream, pieces);
    const Outcome whole = Run(stream, {});
    FUZZ_CHECK(split.last == whole.last);
    FUZZ_CHECK(split.replies.size() == whole.replies.size());
    for (std::size_t i = 0; i < split.replies.size(); ++i) {
        FUZZ_CHECK(split.replies[i].code == whole.replies[i].code);
        FUZZ_CHECK(split.replies[i].text == whole.replies[i].text);
    }
    return 0;
}
