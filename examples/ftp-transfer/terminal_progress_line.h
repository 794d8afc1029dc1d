// One line of standard error that a transfer's progress is rewritten on, the
// way curl and wget show it on a terminal: each update returns the cursor to
// the line's start (carriage return) and overwrites it, and only the end of
// the line writes the newline. (Like the program's other parts, all in the
// header: the program is built from its one source file.)
#pragma once

#include <cstdio>
#include <string>

namespace tarvel::examples {

// Terminal columns `text` takes: one per character, two for the wide East
// Asian ones (the dialog's Chinese texts).
inline size_t TerminalColumns(const std::string& text) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++columns;
            ++i;
        } else if (lead >= 0xE0) {
            columns += 2;  // three- and four-byte characters: CJK, full-width forms (a few narrow ones pad more)
            i += lead >= 0xF0 ? 4 : 3;
        } else {
            ++columns;
            i += 2;
        }
    }
    return columns;
}

class TerminalProgressLine {
public:
    explicit TerminalProgressLine(std::FILE* stream) : m_stream(stream) {}
    ~TerminalProgressLine() { End(); }
    TerminalProgressLine(const TerminalProgressLine&) = delete;
    TerminalProgressLine& operator=(const TerminalProgressLine&) = delete;

    // Rewrites the line with `text` (UTF-8, no line break), unless that is
    // what it showed last (also when the line has been ended since).
    void Show(const std::string& text);
    // Ends the line with a newline if one is open, so that other output
    // starts on a line of its own; the next Show begins a fresh line.
    void End();

private:
    std::FILE* m_stream;
    std::string m_shown;
    bool m_open = false;
};

inline void TerminalProgressLine::Show(const std::string& text) {
    if (text == m_shown) return;
    // Spaces blank whatever of a longer previous text would stay visible.
    const size_t before = m_open ? TerminalColumns(m_shown) : 0;
    const size_t now = TerminalColumns(text);
    std::fprintf(m_stream, "\r%s%*s", text.c_str(), before > now ? static_cast<int>(before - now) : 0, "");
    std::fflush(m_stream);
    m_shown = text;
    m_open = true;
}

inline void TerminalProgressLine::End() {
    if (!m_open) return;
    std::fputc('\n', m_stream);
    std::fflush(m_stream);
    m_open = false;
}

}  // namespace tarvel::examples
