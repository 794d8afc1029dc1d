/*
 * Starts a child process with posix_spawnp, sends /dev/null to its standard input and both output
 * streams into one truncated log, then blocks until the child ends and returns its exit code.
 */
#include "tests/signed_list/run_to_end.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tarvel::signed_list::test {

int RunToEnd(std::vector<std::string> args, const std::filesystem::path& log) {
    std::vector<char*> argv;
    // The pointers point into the by-value `args`, so they stay valid through the spawn; exec
    // needs the trailing null in argv.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 becomes a copy of descriptor 1 only after the log is opened, so errors and
    // output share one file and one offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A child killed by a signal counts as -1, the same as one that never started.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace tarvel::signed_list::test
