// What a terminal or a log is shown of a server's text: controls, broken
// UTF-8, the bidirectional controls and backslashes as visible escapes,
// everything else (Chinese text included) as it is.
#include "inet/text_safety.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tarvel::inet {
namespace {

using namespace std::string_view_literals;

// what labels the case in failure output, text is the server's text, lineBreaks chooses whether LF
// stays, and shown is the expected visible form.
struct Case {
    const char* what;
    std::string_view text;
    LineBreaks lineBreaks;
    std::string_view shown;
};

constexpr LineBreaks kKeep = LineBreaks::Keep;
constexpr LineBreaks kEscape = LineBreaks::Escape;

const Case kCases[] = {
    {"printable ASCII and Chinese as they are", "550 找不到檔案 a.bin ~", kEscape, "550 找不到檔案 a.bin ~"},
    {"a backslash is doubled, so no escape can be forged", "C:\\dir \\x1b \\u202e", kEscape,
     "C:\\\\dir \\\\x1b \\\\u202e"},
    {"four-byte characters and U+00A0 past the C1 range", "\xf0\x9f\x98\x80 \xc2\xa0 \xf4\x8f\xbf\xbf", kEscape,
     "\xf0\x9f\x98\x80 \xc2\xa0 \xf4\x8f\xbf\xbf"},
    {"title, bell and clear-screen sequences", "550 \x1b]0;owned\x07\x1b[2J fake", kEscape,
     "550 \\x1b]0;owned\\x07\\x1b[2J fake"},
    {"carriage return, tab, NUL, DEL", "100%\rdone\tok\0x\x7f"sv, kKeep, "100%\\x0ddone\\x09ok\\x00x\\x7f"},
    {"line feed kept in a message", "550-one\n550 two\n", kKeep, "550-one\n550 two\n"},
    {"line feed escaped in a single line", "50%\nfake", kEscape, "50%\\x0afake"},
    {"C1 controls: CSI, NEL, the range's ends",
     "\xc2\x9b"
     "2J \xc2\x85 \xc2\x80 \xc2\x9f",
     kEscape, "\\u009b2J \\u0085 \\u0080 \\u009f"},
    {"C1 as raw bytes, which are no UTF-8",
     "\x9b"
     "2J \x85",
     kEscape, "\\x9b2J \\x85"},
    {"right-to-left override and the other embeddings",
     "a\xe2\x80\xae"
     "txt.exe \xe2\x80\xaa \xe2\x80\xab \xe2\x80\xac \xe2\x80\xad",
     kEscape, "a\\u202etxt.exe \\u202a \\u202b \\u202c \\u202d"},
    {"isolates, directional marks and the Arabic letter mark",
     "\xe2\x81\xa6 \xe2\x81\xa7 \xe2\x81\xa8 \xe2\x81\xa9 \xe2\x80\x8e \xe2\x80\x8f \xd8\x9c", kEscape,
     "\\u2066 \\u2067 \\u2068 \\u2069 \\u200e \\u200f \\u061c"},
    {"neighbours of the bidirectional controls are ordinary", "\xe2\x80\xa9 \xe2\x80\xaf \xe2\x81\xa5 \xd8\x9b",
     kEscape, "\xe2\x80\xa9 \xe2\x80\xaf \xe2\x81\xa5 \xd8\x9b"},
    {"stray continuation and impossible bytes", "a\x80 \xbf \xfe\xff", kEscape, "a\\x80 \\xbf \\xfe\\xff"},
    {"overlong ESC and overlong slash", "\xc1\x9b \xe0\x80\xaf", kEscape, "\\xc1\\x9b \\xe0\\x80\\xaf"},
    {"surrogate and code point past U+10FFFF", "\xed\xa0\x80 \xf4\x90\x80\x80", kEscape,
     "\\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},
    {"cut sequence does not swallow the control after it", "\xe6\x89\x1b[2J", kEscape, "\\xe6\\x89\\x1b[2J"},
    {"cut sequence at the end", "ok \xf0\x9f\x98", kEscape, "ok \\xf0\\x9f\\x98"},
    {"nothing", "", kEscape, ""},
};

// SCOPED_TRACE adds the case's description to any failure inside the loop.
TEST(VisibleText, ActingCharactersAndBrokenUtf8AreShownAsEscapes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VisibleText(c.text, c.lineBreaks), c.shown);
    }
}

}  // namespace
}  // namespace tarvel::inet
