// Text from the server or the dialog made safe to print on a terminal: a
// reply may hold escape sequences that would retitle or clear the terminal,
// move the cursor or forge lines of their own. Every byte that could start
// such a sequence, and every byte that is not part of valid UTF-8, is
// written out as a visible escape instead:
//
//   C0 controls (U+0000-U+001F, CR and tab included), DEL     \x1b, \x0d, \x7f
//   C1 controls (U+0080-U+009F, two bytes in UTF-8)           \u009b
//   bytes that are not valid UTF-8 (each byte on its own)     \xff
//
// Hexadecimal digits are lower case. A line feed stays a line break where the
// text may span lines (a message), and is \x0a where it may not (the
// progress line). Everything else, backslashes included, is kept as it is:
// the result is for reading, not to be turned back into the original.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::examples {

enum class LineBreaks { Keep, Escape };

std::string TerminalSafe(std::string_view text, LineBreaks lineBreaks);

}  // namespace tarvel::examples
