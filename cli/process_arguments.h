// The program's arguments exactly as it was started with them: the bytes
// the kernel recorded (/proc/self/cmdline), not Qt's copy, which drops the
// options Qt takes for itself and turns bytes that are not UTF-8 into U+FFFD
// (a file name may be any bytes).
#pragma once

#include <string>
#include <vector>

namespace tarvel::cli {

// The arguments after the program name.
std::vector<std::string> ArgumentsOfThisProcess();

}  // namespace tarvel::cli
