// A program started by a test fixture, in its own process group, stopped and
// reaped (with everything it started) when the object goes away. The test
// program becomes a child subreaper for this.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvel::testing {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    // Runs argv[0] (an absolute path) with stdin from /dev/null and stdout and
    // stderr appended to `logPath`. The child dies with the test program.
    bool Start(const std::vector<std::string>& argv, const std::string& logPath);
    // False once the program has ended (it is reaped then).
    bool Running();
    // SIGTERM to the group, SIGKILL when it lingers; waits for the program.
    void Stop();

private:
    pid_t pid_ = -1;
};

}  // namespace tarvel::testing
