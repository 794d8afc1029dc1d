/*
 * Splits a text into lines and holds it to one kind of line end. The first LF found settles
 * whether ends are LF or CR LF, and TakeLineEnd refuses any later end of the other kind. A CR left
 * inside a line's content refuses the text too.
 */
#include "signed_list/lines.h"

namespace tarvel::signed_list {
namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr char kNul = '\0';

enum class LineEnd { unknown, lf, crLf };

// The end of the line that stops just before `lfAt`, settling the text's
// kind of end on the first.
bool TakeLineEnd(std::string_view text, std::size_t lfAt, LineEnd& kind) {
    const LineEnd found = lfAt > 0 && text[lfAt - 1] == kCr ? LineEnd::crLf : LineEnd::lf;
    if (kind == LineEnd::unknown) kind = found;
    return kind == found;
}

}  // namespace

std::optional<std::vector<std::string_view>> SplitLines(std::string_view text) {
    if (text.find(kNul) != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> lines;
    LineEnd kind = LineEnd::unknown;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find(kLf, start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        if (lf != std::string_view::npos && !TakeLineEnd(text, lf, kind)) return std::nullopt;
        // The CR is dropped only before an LF; a last line without an end keeps every byte, so
        // "a\r\nb\r" leaves "b\r" and is refused.
        const std::size_t contentEnd = kind == LineEnd::crLf && lf != std::string_view::npos ? end - 1 : end;
        const std::string_view line = text.substr(start, contentEnd - start);
        if (line.find(kCr) != std::string_view::npos) return std::nullopt;
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace tarvel::signed_list
