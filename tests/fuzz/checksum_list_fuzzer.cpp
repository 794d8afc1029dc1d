// The SHA256SUMS reader on arbitrary text. Every entry is a line of the text
// in one of sha256sum's two forms, its name never empty and free of line
// ends and NUL; no more entries than lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "signed_list/checksum_list.h"
#include "signed_list/hex.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string LowerHex(const tarvel::signed_list::Sha256Digest& digest) {
    return tarvel::signed_list::HexText(digest, tarvel::signed_list::HexCase::lower);
}

bool HasLine(std::string_view text, const std::string& line) {
    for (std::size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
        const std::size_t end = at + line.size();
        const bool starts = at == 0 || text[at - 1] == '\n';
        const bool ends = end == text.size() || text[end] == '\n' || text.substr(end, 2) == "\r\n";
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::signed_list;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<ChecksumList> list = ParseChecksumList(text)) {
        FUZZ_CHECK(text.size() <= kMaxChecksumListBytes);
        FUZZ_CHECK(list->size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
        for (const auto& [name, digest] : *list) {
            FUZZ_CHECK(!name.empty());
            FUZZ_CHECK(name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
            const std::string hex = LowerHex(digest);
            FUZZ_CHECK(HasLine(text, hex + "  " + name) || HasLine(text, hex + " *" + name));
        }
    }
    return 0;
}
