#include "inet/protocol_trace.h"

#include <openssl/crypto.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "inet/ascii.h"
#include "inet/secret_mask.h"
#include "inet/text_safety.h"

namespace tarvel::inet {
namespace {
// Commands whose argument is a secret (RFC 959, 4.1.1: PASS and ACCT).
constexpr std::string_view kSecretCommands[] = {"PASS", "ACCT"};
constexpr std::string_view kMask = "****";

std::mutex g_sinkMutex;
TraceSink g_sink;                    // guarded by g_sinkMutex
std::atomic<bool> g_tracing{false};  // whether g_sink is set, read without the lock

// The argument of the secret command this thread sent last, until the reply
// to it has been traced: a server may echo a password in that reply
// ("530 Login incorrect for s3cret"), which must not reach the trace either.
thread_local std::string t_secretAwaitingReply;

void ForgetSecret() {
    OPENSSL_cleanse(t_secretAwaitingReply.data(), t_secretAwaitingReply.size());
    t_secretAwaitingReply.clear();
}

// The secret command (kSecretCommands) `line` is, if it is one.
std::optional<std::string_view> SecretCommand(std::string_view line) {
    for (const std::string_view secret : kSecretCommands) {
        if (StartsWithNoCase(line, secret) && (line.size() == secret.size() || line[secret.size()] == ' ')) {
            return secret;
        }
    }
    return std::nullopt;
}

void Emit(const std::string& line) {
    if (!g_tracing.load(std::memory_order_acquire)) return;
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) g_sink(line);
}
}  // namespace

TraceSink SetTraceSink(TraceSink sink) {
    std::lock_guard lock(g_sinkMutex);
    TraceSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    g_tracing.store(static_cast<bool>(g_sink), std::memory_order_release);
    return previous;
}

std::string CommandTraceLine(std::string_view line) {
    if (const auto secret = SecretCommand(line)) return "> " + std::string(*secret) + " " + std::string(kMask);
    return "> " + VisibleText(line);
}

void TraceCommand(std::string_view line) {
    if (!g_tracing.load(std::memory_order_acquire)) return;
    ForgetSecret();
    if (const auto secret = SecretCommand(line); secret && line.size() > secret->size()) {
        t_secretAwaitingReply.assign(line.substr(secret->size() + 1));
    }
    Emit(CommandTraceLine(line));
}

void TraceReply(std::string_view text) {
    if (!g_tracing.load(std::memory_order_acquire)) return;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string masked = WithoutSecret(line, t_secretAwaitingReply);
        Emit("< " + VisibleText(masked));
        OPENSSL_cleanse(masked.data(), masked.size());
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    ForgetSecret();
}

void TraceEvent(std::string_view text) {
    if (!g_tracing.load(std::memory_order_acquire)) return;
    Emit("* " + VisibleText(text));
}

void TraceHandshake(std::string_view which, unsigned long error) {
    if (!g_tracing.load(std::memory_order_acquire)) return;
    std::string text = "TLS handshake on the " + std::string(which) + " connection ";
    text += error == 0 ? "done" : "failed (" + std::to_string(error) + ")";
    Emit("* " + text);
}

}  // namespace tarvel::inet
