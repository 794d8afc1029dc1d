/*
 * Keeps the text after the last slash once trailing slashes are dropped; "/" gives an empty name.
 */
#include "inet/remote_path.h"

namespace tarvel::inet {

std::string BaseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace tarvel::inet
