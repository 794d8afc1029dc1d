// ftp-transfer's URL parser on arbitrary text. A URL taken has a host, a
// port in range when one is given, a path that names a file (not empty, not
// ending in '/', no "." or ".." last), and no control character in what is
// sent to the server. A refused one says why, in a message that carries no
// control character to the terminal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/ftp_url.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::cli;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<FtpUrl> url = ParseFtpUrl(text, error);
    if (!url) {
        FUZZ_CHECK(!error.empty() && !HoldsControl(error));
        return 0;
    }

    FUZZ_CHECK(!url->host.empty() && !HoldsControl(url->host));
    FUZZ_CHECK(!url->port || *url->port != 0);
    FUZZ_CHECK(url->PortOrDefault() != 0);
    FUZZ_CHECK(!url->path.empty() && url->path.back() != '/');
    FUZZ_CHECK(!HoldsControl(url->path) && !HoldsControl(url->user));
    FUZZ_CHECK(!url->password || !HoldsControl(*url->password));
    FUZZ_CHECK(url->user.empty() ? !url->password : true);
    const std::string name = url->FileName();
    FUZZ_CHECK(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos);
    // Decoding never lengthens: every byte taken came from the text.
    FUZZ_CHECK(url->path.size() + url->host.size() + url->user.size() < size);
    return 0;
}
