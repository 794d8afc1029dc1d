/*
 * Splits the kernel's NUL-separated record of the command line into strings and drops the first,
 * the program name: "prog\0-v\0\0" gives {"-v", ""}, with the empty argument kept.
 */
#include "cli/process_arguments.h"

#include <fstream>
#include <iterator>

namespace tarvel::cli {

std::vector<std::string> ArgumentsOfThisProcess() {
    // NUL-separated, each argument ended by its NUL.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    for (size_t begin = 0; begin < all.size();) {
        const size_t end = all.find('\0', begin);
        arguments.push_back(all.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        // A last argument without its NUL is still taken, up to the end.
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

}  // namespace tarvel::cli
