"""Runs several programs in turn, run by run (A, B, C, A, B, C, ...).

Interleaving spreads slow phases of the machine (other builds, the disk
flushing) over all programs alike. Every run writes a new file: the target is
deleted first, and after each run the written data is flushed (os.sync, not
timed) so that no run pays for the previous one's dirty pages. The outputs
are removed once all runs are done.
"""
import dataclasses
import os
import sys
from typing import Callable, Optional

from .datafiles import remove_if_present



@dataclasses.dataclass
class Contender:
    name: str
    args: list
    output: str                      # the file the run writes; deleted before each run
    env: Optional[dict] = None
    check: Optional[Callable[[str], Optional[str]]] = None  # output path -> problem or None


def run_interleaved(runner, contenders, runs, label):
    """Returns {name: [ChildRun, ...]} of the successful runs."""
    results = {c.name: [] for c in contenders}
    for round_no in range(runs):
        for c in contenders:
            run = _run_once(runner, c)
            problem = _problem_of(c, run)
            if problem:
                print("  %s, %s, run %d: %s" % (label, c.name, round_no + 1, problem), file=sys.stderr)
                continue
            results[c.name].append(run)
    for c in contenders:
        remove_if_present(c.output)
    return results


def _run_once(runner, contender):
    remove_if_present(contender.output)
    run = runner.run(contender.args, env=contender.env)
    os.sync()
    return run


def _problem_of(contender, run):
    if run.exit_code != 0:
        return "exit %d: %s" % (run.exit_code, run.stderr.strip()[:300])
    if contender.check is not None:
        return contender.check(contender.output)
    return None
