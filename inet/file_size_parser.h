// Reading a file's size (and kind) out of MLST, SIZE and LIST answers, and
// its modification time out of MLST and MDTM answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::inet {

struct RemoteEntry {
    std::uint64_t size = 0;
    bool isDirectory = false;
    bool isLink = false;  // the size is the link's, not that of what it names
    std::string name;     // LIST only
    // When the entry was last modified, counted as FILETIME counts: 100-ns
    // intervals since 1601-01-01 00:00 UTC. Unknown (nullopt) from a LIST
    // line, and where the server gives no time or one that does not read as
    // a valid time-val (ParseTimeVal).
    std::optional<std::uint64_t> modified;
};

// An RFC 3659 time-val ("YYYYMMDDHHMMSS" with an optional ".fraction", UTC)
// as 100-ns intervals since 1601-01-01 00:00 UTC; digits past the seventh of
// the fraction are dropped. nullopt for anything else: a field out of its
// range (a day the month does not have among them), a year before 1601,
// which a FILETIME cannot hold, or any other character.
std::optional<std::uint64_t> ParseTimeVal(std::string_view text);

// The facts line of a 250 MLST reply (" type=file;size=123;... name"):
// size= (or sizd= for a directory), type= and modify=. A modify fact that is
// no valid time-val leaves the time unknown; the entry is read all the same.
std::optional<RemoteEntry> ParseMlstReply(std::string_view replyText);

// "213 123" -> 123.
std::optional<std::uint64_t> ParseSizeReply(std::string_view replyText);

// "213 20240229123456" -> that time (ParseTimeVal), the answer to MDTM.
std::optional<std::uint64_t> ParseMdtmReply(std::string_view replyText);

// One line of a LIST answer, Unix "ls -l" style or DOS/IIS style. Its date
// is not read (its year and time zone are guesses), so the time is unknown.
std::optional<RemoteEntry> ParseListLine(std::string_view line);

}  // namespace tarvel::inet
