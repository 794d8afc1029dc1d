// The MLST, SIZE, MDTM and LIST answer parsers on arbitrary text. A size
// found is written in the text; a LIST name is part of the line and never
// empty; a time comes from a modify fact or a 213 answer, and lies within
// the years a time-val can write (up to 9999).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inet/ascii.h"
#include "inet/file_size_parser.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace tarvel::inet;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// 9999-12-31 23:59:60.9999999 UTC, counted as a FILETIME counts.
constexpr std::uint64_t kLatestTime = 2650467744009999999ull;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<RemoteEntry> mlst = ParseMlstReply(text)) {
        FUZZ_CHECK(mlst->size == 0 || Contains(text, std::to_string(mlst->size)));
        FUZZ_CHECK(mlst->name.empty());
        FUZZ_CHECK(!mlst->modified || Contains(LowercaseAscii(text), "modify="));
        FUZZ_CHECK(!mlst->modified || *mlst->modified <= kLatestTime);
    }
    if (const std::optional<std::uint64_t> bytes = ParseSizeReply(text)) {
        FUZZ_CHECK(text.substr(0, 4) == "213 ");
        FUZZ_CHECK(Contains(text, std::to_string(*bytes)));
    }
    if (const std::optional<std::uint64_t> time = ParseMdtmReply(text)) {
        FUZZ_CHECK(text.substr(0, 4) == "213 ");
        FUZZ_CHECK(*time <= kLatestTime);
    }
    if (const std::optional<RemoteEntry> entry = ParseListLine(text)) {
        FUZZ_CHECK(entry->size == 0 || Contains(text, std::to_string(entry->size)));
        FUZZ_CHECK(Contains(text, entry->name));
        FUZZ_CHECK(!entry->name.empty());
        FUZZ_CHECK(!entry->modified);
    }
    return 0;
}
