// The settings file parser on arbitrary text. Host and account never end up
// empty, a password or host read is part of the text, and the problem
// reported matches what was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/server_settings.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsReadResult result = ParseServerSettings(text);
    const ServerSettings& settings = result.settings;

    FUZZ_CHECK(!settings.host.empty() && !settings.account.empty());
    FUZZ_CHECK(settings.port != 0);
    FUZZ_CHECK(settings.host == kBuiltInServerHost || text.find(settings.host) != std::string_view::npos);
    FUZZ_CHECK(settings.account == kBuiltInServerAccount || text.find(settings.account) != std::string_view::npos);
    FUZZ_CHECK(text.find(settings.password) != std::string_view::npos);
    // Switches change from their defaults (TLS and the check on) only by a key.
    FUZZ_CHECK(settings.tls || text.find('=') != std::string_view::npos);
    FUZZ_CHECK(settings.verify || text.find('=') != std::string_view::npos);
    FUZZ_CHECK(text.find(settings.trustedKeys) != std::string_view::npos);
    FUZZ_CHECK(settings.retries <= kMostRetries);
    FUZZ_CHECK(settings.retries == kDefaultRetries || text.find('=') != std::string_view::npos);
    FUZZ_CHECK(settings.connections >= 1 && settings.connections <= kMostConnections);
    FUZZ_CHECK(settings.connections == kDefaultConnections || text.find('=') != std::string_view::npos);
    switch (result.problem) {
    case SettingsProblem::none: FUZZ_CHECK(!settings.password.empty()); break;
    case SettingsProblem::passwordMissing: FUZZ_CHECK(settings.password.empty()); break;
    case SettingsProblem::invalidPort: break;
    case SettingsProblem::invalidTls: break;
    case SettingsProblem::invalidRetries: break;
    case SettingsProblem::invalidConnections: break;
    case SettingsProblem::invalidVerify: break;
    default: FUZZ_CHECK(false && "only a file read can be missing, unreadable or writable by others");
    }
    return 0;
}
