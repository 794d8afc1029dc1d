#include "cli/secret_wipe.h"

#include <cstddef>

namespace tarvel::cli {

void WipeString(std::string& text) {
    // Growing to the capacity never reallocates, and makes the whole buffer
    // the string's own bytes to write.
    text.resize(text.capacity());
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

}  // namespace tarvel::cli
