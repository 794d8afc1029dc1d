/*
 * Asks InternetGetLastResponseInfoA for the reply's length, then for the text, into a buffer one
 * byte longer.
 */
#include "transfer/ftp_last_response.h"

#include <algorithm>
#include <vector>

#include "inet/inet.h"

CString LastResponseText() {
    DWORD error = 0;
    DWORD length = 0;
    InternetGetLastResponseInfoA(&error, nullptr, &length);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    DWORD written = length;
    InternetGetLastResponseInfoA(&error, buffer.data(), &written);
    // The terminator always stays inside the buffer.
    buffer[std::min(written, length)] = '\0';
    return CString(buffer.data());
}
