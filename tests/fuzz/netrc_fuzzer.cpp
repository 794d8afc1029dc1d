// The netrc parser on arbitrary text, looked up for a fixed host with and
// without a wanted login. A malformed text names its line; credentials
// found hold no control character, carry the wanted login when one is
// wanted, and the same text gives the same answer every time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/netrc.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Check(std::string_view text, std::string_view host, std::string_view wantedLogin) {
    using namespace tarvel::cli;
    std::string error;
    const std::optional<NetrcCredentials> found = FindNetrcCredentials(text, host, wantedLogin, error);
    if (!error.empty()) {
        FUZZ_CHECK(!found);
        FUZZ_CHECK(error.rfind("line ", 0) == 0 && !HoldsControl(error));
        return;
    }
    if (!found) return;
    FUZZ_CHECK(!HoldsControl(found->login));
    FUZZ_CHECK(!found->password || !HoldsControl(*found->password));
    FUZZ_CHECK(found->login.size() <= text.size());
    FUZZ_CHECK(wantedLogin.empty() || found->login == wantedLogin);

    std::string again;
    FUZZ_CHECK(FindNetrcCredentials(text, host, wantedLogin, again) == found && again.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Check(text, "ftp.example.com", "");
    Check(text, "FTP.example.COM", "anna");
    return 0;
}
