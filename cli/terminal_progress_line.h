// One line of standard error that a transfer's progress is rewritten on, the
// way curl and wget show it on a terminal: each update returns the cursor to
// the line's start (carriage return) and overwrites it, and only the end of
// the line writes the newline.
#pragma once

#include <cstdio>
#include <string>

namespace tarvel::cli {

class TerminalProgressLine {
public:
    explicit TerminalProgressLine(std::FILE* stream) : m_stream(stream) {}
    ~TerminalProgressLine() { End(); }
    TerminalProgressLine(const TerminalProgressLine&) = delete;
    TerminalProgressLine& operator=(const TerminalProgressLine&) = delete;

    // Rewrites the line with `text` (UTF-8), its control characters and
    // line breaks shown as escapes (inet/text_safety.h), unless that is what
    // it showed last (also when the line has been ended since).
    void Show(const std::string& text);
    // Ends the line with a newline if one is open, so that other output
    // starts on a line of its own; the next Show begins a fresh line.
    void End();

private:
    std::FILE* m_stream;
    std::string m_shown;
    bool m_open = false;
};

}  // namespace tarvel::cli
