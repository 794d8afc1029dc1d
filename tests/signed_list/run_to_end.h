// Runs a program the way the publisher would, for the tests: no input, its
// output and errors together in a log file, waited for to the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::signed_list::test {

// Runs `args` (the program looked up on PATH unless it is a path) with
// standard input from /dev/null and standard output and error written to
// `log`; the exit status, or -1 when it could not start or did not exit by
// itself.
int RunToEnd(std::vector<std::string> args, const std::filesystem::path& log);

}  // namespace tarvel::signed_list::test
