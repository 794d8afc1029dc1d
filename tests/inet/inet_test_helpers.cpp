/*
 * Test helpers over the inet API: read the thread's last server response by a sizing call then a
 * filling call, read or write whole files in fixed chunks, and build a deterministic byte pattern.
 */
#include "tests/inet/inet_test_helpers.h"

#include <algorithm>
#include <vector>

namespace tarvel::inet::testing {

std::string LastResponse() {
    DWORD error = 0;
    DWORD length = 0;
    InternetGetLastResponseInfoA(&error, nullptr, &length);
    std::vector<char> buffer(length + 1);
    // A failing second call yields an empty string; otherwise its returned length bounds the text.
    if (!InternetGetLastResponseInfoA(&error, buffer.data(), &length)) return {};
    return std::string(buffer.data(), length);
}

bool ReadAll(HINTERNET file, std::string& content, DWORD chunk) {
    std::vector<char> buffer(chunk);
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(file, buffer.data(), chunk, &read)) return false;
        if (read == 0) return true;
        content.append(buffer.data(), read);
    }
}

bool WriteAll(HINTERNET file, const std::string& content, DWORD chunk) {
    for (std::size_t at = 0; at < content.size(); at += chunk) {
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(chunk, content.size() - at));
        DWORD written = 0;
        if (!InternetWriteFile(file, content.data() + at, count, &written) || written != count) return false;
    }
    return true;
}

std::string BinaryPattern(std::size_t size) {
    std::string pattern(size, '\0');
    // 7 is odd, so each 256-byte block holds every byte value once: i=1 gives 7, i=256 gives
    // 1793&0xFF=1.
    for (std::size_t i = 0; i < size; ++i) pattern[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return pattern;
}

}  // namespace tarvel::inet::testing
