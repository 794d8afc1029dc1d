"""The results as markdown: the machine, the versions, one table, the notes."""
import datetime
import os
import platform
import shutil
import subprocess

from .clients import PROGRAMS


def machine_lines(data_dir):
    free = shutil.disk_usage(data_dir).free / 1024 ** 3
    return [
        "- Date: %s" % datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "- Machine: %s, %d cores, %.1f GiB memory, kernel %s, %.0f GiB free on the bench disk"
        % (_cpu_model(), os.cpu_count() or 0, _memory_gib(), platform.release(), free),
        "- Project: commit %s" % _git_commit(),
        "- Versions: curl %s, lftp %s, vsftpd %s, pyftpdlib %s"
        % tuple(_package_version(p) for p in ("curl", "lftp", "vsftpd", "python3-pyftpdlib")),
    ]


def table(rows):
    header = ["measurement"] + list(PROGRAMS) + ["ftp-transfer vs peers", "target", "met"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for row in rows:
        cells = [row.what] + [row.cells.get(p, "—") for p in PROGRAMS] + [row.versus, row.target, _met(row.met)]
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def document(title, machine, rows, notes):
    return "\n".join(["# " + title, ""] + machine + [""] + table(rows) + ["", "Notes:", ""]
                     + ["- " + n for n in notes]) + "\n"


def _met(value):
    return {True: "met", False: "**missed**", None: "—"}[value]


def _cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def _memory_gib():
    try:
        with open("/proc/meminfo") as info:
            for line in info:
                if line.startswith("MemTotal:"):
                    return int(line.split()[1]) / 1024 ** 2
    except OSError:
        pass
    return 0.0


def _git_commit():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    try:
        commit = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"], capture_output=True,
                                text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", root, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True).stdout.strip()
        return commit + (" with uncommitted changes" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def _package_version(package):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                              text=True, check=True).stdout.strip() or "not installed"
    except (OSError, subprocess.CalledProcessError):
        return "not installed"
