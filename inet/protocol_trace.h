// The FTP dialogue as a person reads it, for a log or a terminal: each
// command sent ("> USER name"; a password always as "> PASS ****"), each
// reply line read ("< 331 User name okay."), and what happens to the
// connections ("* ..."). Every line is already VisibleText (text_safety.h):
// one line, its controls, broken UTF-8, bidirectional controls and
// backslashes written as escapes, so a sink prints or stores it as it is and
// no server can drive the terminal or the log it lands in.
//
// One sink for the process, none at first; without one, tracing costs an
// atomic load. Lines reach the sink one at a time, from whichever thread
// speaks FTP.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvel::inet {

using TraceSink = std::function<void(std::string_view line)>;

// Installs `sink` (empty: none) and returns the one it replaces.
TraceSink SetTraceSink(TraceSink sink);

// A sink for a scope: installed on construction, the previous one put back
// on destruction.
class ScopedTraceSink {
public:
    explicit ScopedTraceSink(TraceSink sink) : m_previous(SetTraceSink(std::move(sink))) {}
    ~ScopedTraceSink() { SetTraceSink(std::move(m_previous)); }
    ScopedTraceSink(const ScopedTraceSink&) = delete;
    ScopedTraceSink& operator=(const ScopedTraceSink&) = delete;

private:
    TraceSink m_previous;
};

// A command line as sent, its argument masked when it is a secret.
void TraceCommand(std::string_view line);
// A reply as read: every line of it. In the reply to a secret command (the
// next one this thread reads), the secret is masked where the server echoes
// it as a token of its own (secret_mask.h).
void TraceReply(std::string_view text);
// Something that happened to a connection.
void TraceEvent(std::string_view text);
// How a TLS handshake on the `which` ("control", "data") connection ended:
// `error` 0 for done, else the error number it failed with.
void TraceHandshake(std::string_view which, unsigned long error);

// The line TraceCommand writes for `line` (for tests and other sinks).
std::string CommandTraceLine(std::string_view line);

}  // namespace tarvel::inet
