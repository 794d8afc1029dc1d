// The trusted comment reader on arbitrary text. A comment read names seq and
// expires: the seq's digits and the expiry, written back in its one form,
// are in the text, and the expiry is a time of the years 0000 to 9999. A
// folder it names is in the text as folder=NAME, and a name a list may carry.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "signed_list/list_folder.h"
#include "signed_list/trusted_comment.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace std::chrono;

std::string UtcText(sys_seconds time) {
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::signed_list;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<TrustedComment> comment = ParseTrustedComment(text)) {
        FUZZ_CHECK(text.find("seq=") != std::string_view::npos);
        FUZZ_CHECK(text.find(std::to_string(comment->seq)) != std::string_view::npos);
        FUZZ_CHECK(comment->expires >= sys_days{year{0} / January / 1});
        FUZZ_CHECK(comment->expires < sys_days{year{10000} / January / 1});
        FUZZ_CHECK(text.find("expires=" + UtcText(comment->expires)) != std::string_view::npos);
        if (comment->folder) {
            FUZZ_CHECK(IsListFolderName(*comment->folder));
            FUZZ_CHECK(text.find("folder=" + *comment->folder) != std::string_view::npos);
        }
    }
    return 0;
}
