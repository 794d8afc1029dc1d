"""Running a measured child process: wall time, CPU time and peak memory.

The program is started through bench/rusage/child_rusage, a small C program
that forks it, waits for it with wait4 and reports the child's rusage. Linux
counts what a process held before exec in its peak resident size, so a child
forked straight from this (much larger) Python process would report Python's
size rather than its own.
"""
import dataclasses
import os
import signal
import subprocess
import tempfile
import threading


@dataclasses.dataclass
class ChildRun:
    exit_code: int
    wall_s: float
    cpu_s: float        # user + system of the child
    max_rss_kib: int    # peak resident set size of the child
    stderr: str


class Runner:
    def __init__(self, child_rusage):
        self.child_rusage = child_rusage

    def run(self, args, env=None, timeout_s=600):
        """Runs `args` to its end and returns what it cost. The wall time runs
        from the fork to the exit: it includes the program's start-up and its
        connection to the server."""
        with tempfile.TemporaryDirectory(prefix="tarvel-bench-") as tmp:
            report = os.path.join(tmp, "rusage")
            with open(os.path.join(tmp, "stderr"), "w+") as err:
                proc = subprocess.Popen([self.child_rusage, report] + list(args), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=err, env=env, start_new_session=True)
                _wait(proc, timeout_s)
                err.seek(0)
                text = err.read()
            if proc.returncode != 0 or not os.path.exists(report):
                return ChildRun(127, 0.0, 0.0, 0, "could not run %s: %s" % (args[0], text))
            with open(report) as f:
                fields = f.read().split()
        values = dict(zip(fields[0::2], fields[1::2]))
        return ChildRun(int(values["exit"]), float(values["wall_s"]), float(values["cpu_s"]),
                        int(values["maxrss_kib"]), text)


def _wait(proc, timeout_s):
    """Waits for the helper; on a time-out or an interrupt its whole process
    group (the helper and the measured program) is killed and reaped."""
    killer = threading.Timer(timeout_s, _kill_group, (proc,))
    killer.start()
    try:
        proc.wait()
    except BaseException:
        _kill_group(proc)
        proc.wait()
        raise
    finally:
        killer.cancel()


def _kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
