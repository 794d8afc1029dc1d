#include "cli/signal_cancel.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace tarvel::cli {
namespace {
constexpr int kCancellingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's write end for the handler: all it may do is write(2).
std::atomic<int> g_signalWriteFd{-1};

extern "C" void NoteSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    const int fd = g_signalWriteFd.load();
    if (fd >= 0) [[maybe_unused]]
        const ssize_t ignored = ::write(fd, &byte, 1);
    errno = saved;
}
}  // namespace

SignalCancel::SignalCancel(std::function<void()> cancel) : m_cancel(std::move(cancel)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // signals then end the program as before
    m_readEnd.Reset(ends[0]);
    m_writeEnd.Reset(ends[1]);
    g_signalWriteFd = m_writeEnd.Get();
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd.Get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { OnSignal(); });
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // Caught once: the next one of its kind (a second Ctrl-C) ends the program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < std::size(kCancellingSignals); ++i) {
        const int number = kCancellingSignals[i];
        // One ignored by whoever started us (nohup, a background job) stays ignored.
        if (::sigaction(number, nullptr, &m_previous[i]) != 0 || m_previous[i].sa_handler == SIG_IGN) continue;
        m_installed[i] = ::sigaction(number, &action, nullptr) == 0;
    }
}

SignalCancel::~SignalCancel() {
    for (size_t i = 0; i < std::size(kCancellingSignals); ++i) {
        if (m_installed[i]) ::sigaction(kCancellingSignals[i], &m_previous[i], nullptr);
    }
    g_signalWriteFd = -1;
}

void SignalCancel::OnSignal() {
    char bytes[16];
    while (::read(m_readEnd.Get(), bytes, sizeof bytes) > 0) {}
    if (m_cancel) std::exchange(m_cancel, nullptr)();
}

}  // namespace tarvel::cli
