// The one line ftp-transfer ends a transfer with when standard error is not
// a terminal (a log file, a pipe): what moved, how long it took and the
// average rate, in place of the progress line a terminal gets.
#pragma once

#include <cstdint>
#include <string>

namespace tarvel::cli {

// "downloaded 1.5 MiB (1572864 bytes) in 2.0 s, 768.0 KiB/s on average";
// a run under a millisecond has no rate to speak of.
std::string TransferSummary(bool upload, std::uint64_t bytes, double seconds);

}  // namespace tarvel::cli
