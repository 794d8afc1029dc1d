/*
 * Keeps one reply text and error number per thread, so what a call stores is what
 * InternetGetLastResponseInfoA later reads on that same thread.
 */
#include "inet/last_response.h"

namespace tarvel::inet {
namespace {

struct LastResponse {
    std::string text;
    DWORD error = 0;
};

LastResponse& ThisThread() {
    thread_local LastResponse response;
    return response;
}

}  // namespace

void SetLastResponse(std::string_view text, DWORD error) {
    LastResponse& response = ThisThread();
    response.text.assign(text);
    response.error = error;
}

const std::string& LastResponseText() { return ThisThread().text; }
DWORD LastResponseError() { return ThisThread().error; }

}  // namespace tarvel::inet
