// The positional formatter on an arbitrary format and arguments: the input
// cut at NUL bytes is the format, then up to nine arguments (an empty one is
// passed as a null pointer). Without arguments the format stands as written;
// with them, the result is no longer than the format with every "%n" filled,
// and arguments are inserted verbatim, never expanded again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/cstring.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const std::size_t nul = rest.find('\0');
        pieces.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    const std::string& format = pieces[0];
    std::vector<const char*> args;
    std::size_t longest = 0;
    for (std::size_t i = 1; i < pieces.size() && args.size() < 9; ++i) {
        args.push_back(pieces[i].empty() ? nullptr : pieces[i].c_str());
        longest = std::max(longest, pieces[i].size());
    }

    CString plain("stale");
    AfxFormatStrings(plain, format.c_str(), args.data(), 0);
    FUZZ_CHECK(plain.str() == format);

    CString filled;
    AfxFormatStrings(filled, format.c_str(), args.data(), static_cast<int>(args.size()));
    const std::size_t markers = static_cast<std::size_t>(std::count(format.begin(), format.end(), '%'));
    FUZZ_CHECK(filled.str().size() <= format.size() + markers * longest);
    if (args.empty() || markers == 0) FUZZ_CHECK(filled.str() == format);
    // "%1" filled with "%1" leaves the format as it is: no second expansion.
    const char* const self[] = {"%1"};
    CString once;
    AfxFormatStrings(once, format.c_str(), self, 1);
    FUZZ_CHECK(once.str() == format);
    AfxFormatStrings(filled, nullptr, args.data(), static_cast<int>(args.size()));
    FUZZ_CHECK(filled.IsEmpty());
    return 0;
}
