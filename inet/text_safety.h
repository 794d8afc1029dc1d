// Text bound for the control connection must stay one line: a CR or LF
// inside it would let a caller's path or name smuggle in a second command.
#pragma once

#include <string_view>

namespace tarvel::inet {

inline bool FitsOnOneLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace tarvel::inet
