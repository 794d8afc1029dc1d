#!/usr/bin/python3
"""Measures ftp-transfer (CFTPTransferDlg from the command line) against curl
and lftp on local FTP servers (pyftpdlib, and vsftpd where it can run), in
clear and over TLS (explicit FTPS: vsftpd's, else pyftpdlib's), and
what the dialog shows and how soon it cancels. Run by scripts/bench, which
installs the packages and builds the programs first.

Prints one markdown table and writes it to bench/results/latest.md (a
--quick smoke run: to bench-quick.md in the build folder).
"""
import argparse
import contextlib
import os
import signal
import sys

from benchlib import children, datafiles, report, scenarios, ui_bench
from benchlib.rows import GIB, MIB
from benchlib.servers import Pyftpdlib, TlsFiles, Vsftpd

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH_DIR)
CAP_RATES = (100_000, 1_000_000, 10_000_000)   # bytes per second: 100 KB/s, 1 MB/s, 10 MB/s


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True, help="build with cli/ftp-transfer and transfer_ui_bench")
    parser.add_argument("--runs", type=int, help="runs of each program per measurement (default 5; 2 with --quick)")
    parser.add_argument("--quick", action="store_true", help="small files and short cap runs: a smoke test")
    parser.add_argument("--output", help="markdown file to write (default: bench/results/latest.md, or "
                        "BUILD_DIR/bench-quick.md with --quick)")
    args = parser.parse_args()
    if args.runs is None:
        args.runs = 2 if args.quick else 5
    return args


# The download over several connections: 48 MiB from a server that holds
# each data connection to 4 MiB/s (one connection: 12 s), over 4 connections.
PIECES_FILE = "pieces.bin"
PIECES_SIZE = 48 * MIB
PIECES_RATE = 4 * MIB
PIECES_CONNECTIONS = 4


def make_data(data_dir, quick):
    """The source files: (big, small, tiny, [(cap rate, file)...]), made when missing."""
    os.makedirs(data_dir, exist_ok=True)
    os.chmod(data_dir, 0o755)
    cap_seconds = 2 if quick else 10
    sizes = {"big.bin": 64 * MIB if quick else GIB, "small.bin": 8 * MIB if quick else 64 * MIB, "tiny.bin": 1,
             PIECES_FILE: PIECES_SIZE}
    caps = [(rate, "cap-%d.bin" % rate) for rate in CAP_RATES]
    sizes.update({name: rate * cap_seconds for rate, name in caps})
    if quick:
        sizes = {("quick-" + name): size for name, size in sizes.items()}
        caps = [(rate, "quick-" + name) for rate, name in caps]
    for name, size in sizes.items():
        if datafiles.ensure_random_file(os.path.join(data_dir, name), size):
            print("made %s (%d bytes)" % (name, size), flush=True)
    prefix = "quick-" if quick else ""
    return prefix + "big.bin", prefix + "small.bin", prefix + "tiny.bin", caps


def measure_server(setup, server, caps=None, tiny=None):
    """Every row against one server; CPU, memory and caps against the first only."""
    result_rows, big_passive = [], None
    for active in (False, True):
        row, results = scenarios.downloads(setup, server, active)
        result_rows.append(row)
        big_passive = big_passive or results
    result_rows.append(scenarios.uploads(setup, server))
    extra, fixed = [], None
    if caps:
        extra = scenarios.cpu_and_memory(setup, server, big_passive)
        cap_rows, fixed = scenarios.rate_caps(setup, server, caps, tiny)
        extra += cap_rows
    return result_rows, extra, fixed


def notes(setup, runs, vsftpd_reason, fixed):
    fixed_text = ", ".join("%s %.0f ms" % (p, s * 1000) for p, s in (fixed or {}).items())
    lines = [
        "Cells: median (min–max) of %d runs per program, the programs run in turn (A, B, C, A, B, C, ...); "
        "every run writes a new file (deleted before the run) and the written data is flushed between runs, "
        "untimed." % runs,
        "Throughput = file size / wall time of the whole program run (process start-up, login, data "
        "connection and close included), on 127.0.0.1; the source files are random bytes in the page cache.",
        "ftp-transfer runs as a script runs it (--unattended --no-ask -q -o FILE URL, its own Qt platform), "
        "anonymous like curl and lftp; active mode: ftp-transfer --active, curl -P 127.0.0.1, lftp ftp:passive-mode off.",
        "CPU = user + system time of the program (wait4 rusage, taken by bench/rusage/child_rusage, which forks "
        "it from a small process) per GiB moved; peak RSS = its ru_maxrss. "
        "The big file's CPU and memory come from its passive pyftpdlib download runs.",
        "Rate cap: ftp-transfer --rate-cap in bytes per millisecond (1000 bytes/s units), curl --limit-rate "
        "in plain bytes per second, over a file of cap × %s s. The first figure is the file size over the "
        "wall time less the program's fixed cost of a run (its shortest wall time for a 1-byte download: %s; "
        "left out, as —, for runs shorter than twice that); raw = over the whole wall time, start-up "
        "included, which is how ftp-transfer is held against curl." % (
            "2" if setup.big.startswith("quick-") else "10", fixed_text or "—"),
        "A curl cap figure far above 100 % is what curl did: its --limit-rate did not hold the rate of these "
        "loopback FTP downloads (by hand as well, 10 MB at --limit-rate 100000 took 0.7 s).",
        "Window updates: counted on the real Qt widgets during one download through CFTPTransferDlg: the "
        "progress bar's valueChanged, the dialog's title-change events, and the rate and time-left labels' "
        "texts compared at each repaint (what reaches the screen). Allowance: 100 percentage steps, and one "
        "rate and one time-left refresh per whole elapsed second.",
        "Cancel: the dialog's Cancel button clicked on the UI thread (300 ms into a full-speed download, 1 s "
        "into one from a server sending 10 MB/s, where the worker waits on the network; no rate cap in the "
        "dialog, so no throttle pause), timed from the click to DoModal returning.",
    ]
    lines.append(
        "FTPS rows: explicit FTPS (AUTH TLS, PROT P) against %s, TLS required for the login and every data "
        "connection, the server's certificate checked against a test CA made for the run (ftp-transfer --tls "
        "--ca-file, curl --ssl-reqd --cacert, lftp ftp:ssl-force, ftp:ssl-allow-anonymous, "
        "ftp:ssl-protect-data and ssl:ca-file); CPU per GiB from the same runs. curl is left out of the active "
        "FTPS download: curl 7.88 fails it (\"sa_addr inet_ntop() failed with errno 97\") or hangs."
        % ("vsftpd" if not vsftpd_reason else "pyftpdlib (vsftpd unusable here)"))
    if vsftpd_reason:
        lines.append("vsftpd rows skipped: " + vsftpd_reason + ".")
    return lines


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "unknown build type"


def run(args, stack):
    build = os.path.abspath(args.build_dir)
    work = os.path.join(build, "bench-data")
    data_dir, out_dir = os.path.join(work, "files"), os.path.join(work, "out")
    os.makedirs(out_dir, exist_ok=True)
    big, small, tiny, caps = make_data(data_dir, args.quick)
    runner = children.Runner(os.path.join(build, "bench", "rusage", "child_rusage"))
    setup = scenarios.Setup(os.path.join(build, "cli", "ftp-transfer"), data_dir, out_dir, big, small,
                            args.runs, runner)

    pyftpd = stack.enter_context(Pyftpdlib(REPO, data_dir))
    own_rows, extra_rows, fixed = measure_server(setup, pyftpd, caps, tiny)
    pyftpd.stop()

    # A server that holds each connection to a rate, as public ones do.
    prefix = "quick-" if args.quick else ""
    with Pyftpdlib(REPO, data_dir, throttle=PIECES_RATE) as limited:
        own_rows.append(scenarios.pieces(setup, limited, prefix + PIECES_FILE, PIECES_CONNECTIONS))

    vsftpd_reason = Vsftpd.unusable_reason()
    if vsftpd_reason:
        print("vsftpd rows skipped: " + vsftpd_reason, flush=True)
    else:
        with Vsftpd(data_dir, os.path.join(work, "vsftpd")) as vsftpd:
            own_rows += measure_server(setup, vsftpd)[0]

    tls = TlsFiles(REPO, os.path.join(work, "tls"))
    if vsftpd_reason:
        ftps_server = Pyftpdlib(REPO, data_dir, tls)
    else:
        ftps_server = Vsftpd(data_dir, os.path.join(work, "vsftpd-ftps"), tls)
    with ftps_server:
        own_rows += scenarios.ftps(setup, ftps_server)

    records = ui_bench.run(os.path.join(build, "bench", "transfer", "transfer_ui_bench"), data_dir, big, out_dir,
                           args.runs)
    size_label = "%d MiB" % (setup.size(big) // MIB) if setup.size(big) < GIB else "%d GiB" % (setup.size(big) // GIB)
    all_rows = own_rows + extra_rows + [ui_bench.update_row(records, size_label)] + ui_bench.cancel_rows(records)
    title = "Transfer benchmark" + (" (quick smoke run)" if args.quick else "")
    machine = report.machine_lines(data_dir) + ["- Build: %s, %s" % (build_type(build), build)]
    return report.document(title, machine, all_rows,
                           notes(setup, args.runs, vsftpd_reason, fixed))


def default_output(args):
    if args.quick:
        return os.path.join(os.path.abspath(args.build_dir), "bench-quick.md")
    return os.path.join(BENCH_DIR, "results", "latest.md")


def main():
    args = parse_args()
    # A termination request unwinds like Ctrl-C, so every server is stopped.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    output = args.output or default_output(args)
    try:
        with contextlib.ExitStack() as stack:
            text = run(args, stack)
    except KeyboardInterrupt:
        print("interrupted; the servers are stopped", file=sys.stderr)
        return 130
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "w") as out:
        out.write(text)
    print()
    print(text)
    print("written to " + output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
