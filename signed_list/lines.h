// The lines of a text file whose line ends are all alike: every one LF, or
// every one CR LF. The last line may go without its end.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tarvel::signed_list {

// The lines without their ends (none for an empty text; "a\n\n" is "a" and
// an empty line). nullopt when LF and CR LF are mixed, a CR stands anywhere
// but before an LF, or the text holds a NUL byte.
std::optional<std::vector<std::string_view>> SplitLines(std::string_view text);

}  // namespace tarvel::signed_list
