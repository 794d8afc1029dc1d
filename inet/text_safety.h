// Text that crosses a trust boundary. Bound for the control connection, it
// must stay one line: a CR or LF inside it would let a caller's path or name
// smuggle in a second command. Bound for a terminal or a log, text from a
// server (or anything quoting it) must not be able to drive what shows it: a
// reply may hold sequences that retitle or clear a terminal, move the cursor,
// forge lines of their own or turn the text after them around. VisibleText
// is the one place that text is made harmless to show; the protocol trace,
// ftp-transfer's output and the tool's transcript all go through it.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::inet {

inline bool FitsOnOneLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

// Whether a line feed in the text stays a line break (a message that may span
// lines) or is escaped like any other control (a single line: a trace line,
// a progress line, whose end only the program writes).
enum class LineBreaks { Keep, Escape };

// `text` (meant as UTF-8) with everything that could act on a terminal, or
// pass for something it is not, written as a visible escape:
//
//   C0 controls (U+0000-U+001F, CR and tab included) and DEL   \x1b  \x0d  \x7f
//   bytes that are not part of valid UTF-8, each on its own    \x9b  \xff
//   C1 controls (U+0080-U+009F, two bytes in UTF-8)            \u009b
//   the bidirectional controls (U+061C, U+200E, U+200F,
//   U+202A-U+202E, U+2066-U+2069)                              \u202e
//   a backslash                                                \\ (so no escape can be forged)
//
// Hexadecimal digits are lower case. Every other character, Chinese text
// included, comes back as it is.
std::string VisibleText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escape);

}  // namespace tarvel::inet
