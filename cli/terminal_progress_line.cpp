#include "cli/terminal_progress_line.h"

#include <cstddef>

#include "inet/text_safety.h"

namespace tarvel::cli {

namespace {
// Terminal columns `text` takes: one per character, two for the wide East
// Asian ones (the dialog's Chinese texts).
size_t TerminalColumns(const std::string& text) {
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
}  // namespace

void TerminalProgressLine::Show(const std::string& dialogText) {
    const std::string text = inet::VisibleText(dialogText, inet::LineBreaks::Escape);
    if (text == m_shown) return;
    // Spaces blank whatever of a longer previous text would stay visible.
    const size_t before = m_open ? TerminalColumns(m_shown) : 0;
    const size_t now = TerminalColumns(text);
    std::fprintf(m_stream, "\r%s%*s", text.c_str(), before > now ? static_cast<int>(before - now) : 0, "");
    std::fflush(m_stream);
    m_shown = text;
    m_open = true;
}

void TerminalProgressLine::End() {
    if (!m_open) return;
    std::fputc('\n', m_stream);
    std::fflush(m_stream);
    m_open = false;
}

}  // namespace tarvel::cli
