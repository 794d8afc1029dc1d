// The trusted comment of a list's signature: key=value tokens separated by
// spaces, "seq=42 expires=2027-06-30T00:00:00Z". seq (a decimal that fits 64
// bits) and expires (a UTC time of the form YYYY-MM-DDTHH:MM:SSZ) are
// required; folder (the name of the folder the list was published in, see
// list_folder.h) may follow; other keys are ignored.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::signed_list {

struct TrustedComment {
    std::uint64_t seq = 0;
    std::chrono::sys_seconds expires{};
    std::optional<std::string> folder;  // nullopt: the list names no folder
};

// nullopt when seq or expires is missing, named twice or malformed (a date
// the calendar does not have, a sign, blanks), folder is named twice or is
// no folder name (IsListFolderName), or a token is no key=value with a key.
std::optional<TrustedComment> ParseTrustedComment(std::string_view text);

}  // namespace tarvel::signed_list
