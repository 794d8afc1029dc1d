// What ftp-transfer prints on the terminal of a server's or the dialog's
// text: controls and broken UTF-8 shown as escapes, everything else as it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "examples/ftp-transfer/terminal_text.h"

namespace tarvel::examples {
namespace {

using namespace std::string_view_literals;

// One row of the table: an input, whether its line feeds are kept or escaped, and the exact text
// TerminalSafe must return for it.
struct Case {
    const char* what;
    // A string_view, so a row can hold a NUL byte: the row built with the sv literal keeps its
    // full length past the zero byte.
    std::string_view text;
    LineBreaks lineBreaks;
    std::string_view shown;
};

constexpr LineBreaks kKeep = LineBreaks::Keep;
constexpr LineBreaks kEscape = LineBreaks::Escape;

const Case kCases[] = {
    {"printable ASCII, backslashes and Chinese as they are", "550 找不到 C:\\dir\\a.bin ~", kKeep,
     "550 找不到 C:\\dir\\a.bin ~"},
    {"four-byte characters and U+00A0 past the C1 range", "\xf0\x9f\x98\x80 \xc2\xa0 \xf4\x8f\xbf\xbf", kKeep,
     "\xf0\x9f\x98\x80 \xc2\xa0 \xf4\x8f\xbf\xbf"},
    {"title, bell and clear-screen sequences", "550 \x1b]0;owned\x07\x1b[2J fake", kKeep,
     "550 \\x1b]0;owned\\x07\\x1b[2J fake"},
    {"carriage return, tab, NUL, DEL", "100%\rdone\tok\0x\x7f"sv, kKeep, "100%\\x0ddone\\x09ok\\x00x\\x7f"},
    {"line feed kept in a message", "550-one\n550 two\n", kKeep, "550-one\n550 two\n"},
    {"line feed escaped on the progress line", "50%\nfake", kEscape, "50%\\x0afake"},
    {"C1 controls: CSI, NEL, the range's ends",
     "\xc2\x9b"
     "2J \xc2\x85 \xc2\x80 \xc2\x9f",
     kKeep, "\\u009b2J \\u0085 \\u0080 \\u009f"},
    {"stray continuation and impossible bytes", "a\x80 \xbf \xfe\xff", kKeep, "a\\x80 \\xbf \\xfe\\xff"},
    {"overlong ESC and overlong slash", "\xc1\x9b \xe0\x80\xaf", kKeep, "\\xc1\\x9b \\xe0\\x80\\xaf"},
    {"surrogate and code point past U+10FFFF", "\xed\xa0\x80 \xf4\x90\x80\x80", kKeep,
     "\\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},
    {"cut sequence does not swallow the control after it", "\xe6\x89\x1b[2J", kKeep, "\\xe6\\x89\\x1b[2J"},
    {"cut sequence at the end", "ok \xf0\x9f\x98", kEscape, "ok \\xf0\\x9f\\x98"},
};

TEST(TerminalText, ControlsAndBrokenUtf8AreShownAsEscapes) {
    for (const Case& c : kCases) {
        // All rows run inside one test, so the trace puts the row's description into any failure
        // message.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TerminalSafe(c.text, c.lineBreaks), c.shown);
    }
}

}  // namespace
}  // namespace tarvel::examples
