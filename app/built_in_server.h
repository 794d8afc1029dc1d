// The package server the tool uses when its settings name no other. The
// password is not built in: it comes from the settings file.
#pragma once

#include <cstdint>

namespace tarvel::app {
inline constexpr const char* kBuiltInServerHost = "203.0.113.47";
inline constexpr std::uint16_t kBuiltInServerPort = 21;
inline constexpr const char* kBuiltInServerAccount = "zoredeveduvaza";
}  // namespace tarvel::app
