// SIGINT, SIGTERM and SIGHUP press the transfer dialog's Cancel, so that an
// interrupted run ends as a cancelled one (its new file removed, exit status
// kExitCancelled) rather than dying mid-write. A second signal of the same
// kind ends the program at once, as it would have without this. A signal
// that was ignored when the program started (nohup, a background job) stays
// ignored.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <signal.h>

#include <array>
#include <functional>
#include <memory>

#include "inet/unique_fd.h"

namespace tarvel::cli {

class SignalCancel : public QObject {
public:
    // `cancel` runs on the user-interface thread, once for the first signal.
    explicit SignalCancel(std::function<void()> cancel);
    ~SignalCancel() override;
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

private:
    void OnSignal();

    std::function<void()> m_cancel;
    inet::UniqueFd m_readEnd;
    inet::UniqueFd m_writeEnd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Per signal of kCancellingSignals: what it did before, and whether ours took its place.
    std::array<struct sigaction, 3> m_previous{};
    std::array<bool, 3> m_installed{};
};

}  // namespace tarvel::cli
