// Reading a whole small file into memory, up to a limit: key, signature,
// list and state files are never read past the size they may have.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tarvel::signed_list {

enum class ReadOutcome {
    ok,
    missing,     // nothing by that name (or a file where the path needs a folder)
    unreadable,  // not a regular file, or a read failed
    tooLarge,    // more than the limit
};

struct BoundedRead {
    ReadOutcome outcome = ReadOutcome::unreadable;
    std::string bytes;  // the whole file when ok, else empty
};

BoundedRead ReadFileAtMost(const std::filesystem::path& path, std::size_t maxBytes);

// The same for a file already open, read from where it stands: the caller
// has checked what the descriptor refers to, and the bytes come from it.
BoundedRead ReadOpenFileAtMost(int fd, std::size_t maxBytes);

}  // namespace tarvel::signed_list
