// Remote path text as the library names entries by it.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::inet {

// The last element of a remote path, trailing slashes aside ("/a/b/" -> "b").
// The find data names an entry by it, and a listing is searched for it.
std::string BaseName(std::string_view path);

}  // namespace tarvel::inet
