/* child_rusage: runs a program and reports what it cost, from wait4.
 *
 *   child_rusage REPORT_FILE PROGRAM [ARGS...]
 *
 * Writes "exit N wall_s S cpu_s S maxrss_kib K" to REPORT_FILE. The program
 * is forked from this small process on purpose: Linux counts the memory a
 * process had before exec in its peak resident size, so a child forked
 * straight from a large driver (the Python bench) would report the driver's
 * size, not its own. Exit status: 0 when the program ran (its own status is
 * in the report), 127 when it could not be started, 2 for a usage error.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds_now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static double seconds_of(struct timeval tv) { return (double)tv.tv_sec + (double)tv.tv_usec / 1e6; }

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: child_rusage REPORT_FILE PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const double start = seconds_now();
    const pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 127;
    const double wall = seconds_now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE* report = fopen(argv[1], "w");
    if (report == NULL) return 127;
    fprintf(report, "exit %d wall_s %.6f cpu_s %.6f maxrss_kib %ld\n", code, wall,
            seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), usage.ru_maxrss);
    return fclose(report) == 0 ? 0 : 127;
}
