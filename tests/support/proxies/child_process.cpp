#include "tests/support/proxies/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tarvel::testing {
namespace {

// Waits up to `bound` for `pid` to end; true when it was reaped.
bool ReapWithin(pid_t pid, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Reaps the group's remaining members: helpers the program started, handed to
// us (the subreaper) when it ended.
void ReapGroup(pid_t group, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(-group, &status, WNOHANG);
        if (done < 0 && errno != EINTR) return;  // ECHILD: none left
        if (done > 0) continue;
        if (std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logPath) {
    Stop();
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    // Orphans of the program become ours, so Stop can reap them too.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int devNull = ::open("/dev/null", O_RDONLY);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (devNull < 0 || log < 0) ::_exit(127);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // also here, so the group exists before Stop could run
    pid_ = pid;
    return true;
}

bool ChildProcess::Running() {
    if (pid_ < 0) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    ::kill(-pid_, SIGKILL);  // helpers it left behind
    ReapGroup(pid_, std::chrono::seconds(30));
    pid_ = -1;
    return false;
}

void ChildProcess::Stop() {
    if (pid_ < 0) return;
    ::kill(-pid_, SIGTERM);
    if (!ReapWithin(pid_, std::chrono::seconds(10))) {
        ::kill(-pid_, SIGKILL);
        ReapWithin(pid_, std::chrono::seconds(30));
    }
    // Helpers the program started (e.g. danted's workers) share its group.
    ::kill(-pid_, SIGKILL);
    ReapGroup(pid_, std::chrono::seconds(30));
    pid_ = -1;
}

}  // namespace tarvel::testing
