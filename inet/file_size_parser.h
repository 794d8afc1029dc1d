// Reading a file's size (and kind) out of MLST, SIZE and LIST answers.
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
};

// The facts line of a 250 MLST reply (" type=file;size=123;... name"):
// size= (or sizd= for a directory) and type=.
std::optional<RemoteEntry> ParseMlstReply(std::string_view replyText);

// "213 123" -> 123.
std::optional<std::uint64_t> ParseSizeReply(std::string_view replyText);

// One line of a LIST answer, Unix "ls -l" style or DOS/IIS style.
std::optional<RemoteEntry> ParseListLine(std::string_view line);

}  // namespace tarvel::inet
