/*
 * Builds the one-line transfer summary: Amount writes a byte count as whole bytes below 1024, else
 * with one decimal in KiB up to TiB, and TransferSummary joins direction, amount, exact byte
 * count, elapsed time and average rate.
 */
#include "cli/transfer_summary.h"

#include <array>
#include <cstdio>

namespace tarvel::cli {
namespace {
constexpr double kUnitStep = 1024.0;
constexpr double kShortestTimed = 0.001;  // seconds
constexpr double kTenthsFrom = 10.0;      // seconds

// "512 bytes", "1.5 KiB", "2.0 MiB", "3.1 GiB".
std::string Amount(double bytes) {
    constexpr std::array<const char*, 4> kUnits{"KiB", "MiB", "GiB", "TiB"};
    if (bytes < kUnitStep) {
        const auto whole = static_cast<std::uint64_t>(bytes);
        return std::to_string(whole) + (whole == 1 ? " byte" : " bytes");
    }
    size_t unit = 0;
    bytes /= kUnitStep;
    // Stops at TiB: 2^50 bytes reads "1024.0 TiB" rather than moving to a fifth unit.
    while (bytes >= kUnitStep && unit + 1 < kUnits.size()) {
        bytes /= kUnitStep;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
    return text;
}
}  // namespace

std::string TransferSummary(bool upload, std::uint64_t bytes, double seconds) {
    std::string line = upload ? "uploaded " : "downloaded ";
    line += Amount(static_cast<double>(bytes));
    // The exact count is added only once a unit is shown, so 1536 gives "1.5 KiB (1536 bytes)".
    if (static_cast<double>(bytes) >= kUnitStep) line += " (" + std::to_string(bytes) + " bytes)";
    char time[32];
    // Hundredths where a tenth would round a short run to nothing.
    std::snprintf(time, sizeof time, seconds < kTenthsFrom ? " in %.2f s" : " in %.1f s", seconds);
    line += time;
    // Under a millisecond no rate is added, which also keeps a zero time from being divided by.
    if (seconds >= kShortestTimed) line += ", " + Amount(static_cast<double>(bytes) / seconds) + "/s on average";
    return line;
}

}  // namespace tarvel::cli
