// The package list, SHA256SUMS as sha256sum writes it: one line per file,
//   <64 lower-case hex digits><two spaces><name>      (text mode)
//   <64 lower-case hex digits><space>*<name>           (binary mode)
// its lines ending alike in LF or CR LF (SplitLines).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "signed_list/types.h"

namespace tarvel::signed_list {

inline constexpr std::size_t kMaxChecksumListBytes = std::size_t{1} << 20;

// Each file's SHA-256 by its name, the name taken byte for byte.
using ChecksumList = std::map<std::string, Sha256Digest, std::less<>>;

// nullopt for a list over kMaxChecksumListBytes, a line in neither form
// (upper-case digits, other blanks, an empty line, an empty name), or a name
// listed twice. An empty text is an empty list.
std::optional<ChecksumList> ParseChecksumList(std::string_view text);

}  // namespace tarvel::signed_list
