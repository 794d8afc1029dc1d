"""The measurements against the external programs: downloads, uploads, CPU
and memory, and the bandwidth cap. Each returns rows of the results table."""
import dataclasses
import os

from . import clients, rows
from .checks import copy_of
from .clients import ACTIVE_FTPS_PROGRAMS, PROGRAMS
from .interleave import Contender, run_interleaved
from .stats import fmt_summary


@dataclasses.dataclass
class Setup:
    ftp_transfer: str      # path of the ftp-transfer program
    data_dir: str          # the servers' root, holding the source files
    out_dir: str           # where downloads are written
    big: str               # names of the source files in data_dir
    small: str
    runs: int
    runner: object         # children.Runner

    def path(self, name):
        return os.path.join(self.data_dir, name)

    def size(self, name):
        return os.path.getsize(self.path(name))


def _download_contenders(setup, server, name, active=False, programs=PROGRAMS, rate=None, tag=""):
    contenders = []
    for program in programs:
        local = os.path.join(setup.out_dir, "%s%s-%s" % (program, tag, name))
        args = clients.download(program, setup.ftp_transfer, server.port, "/" + name, local, active, rate,
                                server.ca_file)
        env = clients.unattended_env() if program == "ftp-transfer" else None
        contenders.append(Contender(program, args, local, env, copy_of(setup.path(name))))
    return contenders


def downloads(setup, server, active):
    """Downloads of the big file; returns (row, results) so that the CPU rows can reuse them."""
    mode = "active" if active else "passive"
    label = "download %s, %s, %s" % (_size_label(setup.size(setup.big)), server.name, mode)
    print("- " + label, flush=True)
    programs = ACTIVE_FTPS_PROGRAMS if active and server.ca_file else PROGRAMS
    results = _measure(setup, _download_contenders(setup, server, setup.big, active, programs), label)
    return rows.throughput_row(label, results, setup.size(setup.big)), results


def pieces(setup, server, name, connections):
    """A download over several connections from `server`, which holds each
    data connection to a rate: ftp-transfer and lftp pget split it, curl has one."""
    label = "download %s, %s, %d connections" % (_size_label(setup.size(name)), server.name, connections)
    print("- " + label, flush=True)
    contenders = []
    for program in PROGRAMS:
        local = os.path.join(setup.out_dir, "%s-pieces-%s" % (program, name))
        args = clients.download_in_pieces(program, setup.ftp_transfer, server.port, "/" + name, local, connections)
        env = clients.unattended_env() if program == "ftp-transfer" else None
        contenders.append(Contender(program, args, local, env, copy_of(setup.path(name))))
    return rows.throughput_row(label, _measure(setup, contenders, label), setup.size(name))


def uploads(setup, server):
    return _upload(setup, server)[0]


def ftps(setup, server):
    """Over TLS (`server` has a CA file): the passive and active downloads and the
    upload of the big file, each with its throughput and its CPU per GiB."""
    size, result_rows = setup.size(setup.big), []
    for label, (row, results) in (("download passive", downloads(setup, server, False)),
                                  ("download active", downloads(setup, server, True)),
                                  ("upload", _upload(setup, server))):
        result_rows += [row, rows.cpu_row("CPU (user+sys) per GiB, %s, %s" % (label, server.name), results, size)]
    return result_rows


def _upload(setup, server):
    label = "upload %s, %s, passive" % (_size_label(setup.size(setup.big)), server.name)
    print("- " + label, flush=True)
    remote_dir = os.path.join(server.root, server.upload_dir)
    contenders = []
    for program in PROGRAMS:
        remote = "/%s/%s-upload.bin" % (server.upload_dir, program)
        stored = os.path.join(remote_dir, os.path.basename(remote))
        args = clients.upload(program, setup.ftp_transfer, server.port, setup.path(setup.big), remote,
                              server.ca_file)
        env = clients.unattended_env() if program == "ftp-transfer" else None
        contenders.append(Contender(program, args, stored, env, copy_of(setup.path(setup.big))))
    results = _measure(setup, contenders, label)
    return rows.throughput_row(label, results, setup.size(setup.big)), results


def cpu_and_memory(setup, server, big_results):
    """CPU per GiB and peak memory of passive downloads: the small file measured
    here, the big one taken from the download runs (`big_results`)."""
    small_size, big_size = setup.size(setup.small), setup.size(setup.big)
    label = "download %s, %s, passive" % (_size_label(small_size), server.name)
    print("- " + label + " (CPU, memory)", flush=True)
    small_results = _measure(setup, _download_contenders(setup, server, setup.small), label)
    small_label, big_label = _size_label(small_size), _size_label(big_size)
    return [
        rows.cpu_row("CPU (user+sys) per GiB, download %s" % small_label, small_results, small_size),
        rows.cpu_row("CPU (user+sys) per GiB, download %s" % big_label, big_results, big_size),
        rows.Row("peak RSS, download %s" % small_label, rows.rss_cells(small_results)),
        rows.rss_growth_row("peak RSS, download %s" % big_label, small_results, big_results),
    ]


def rate_caps(setup, server, caps, tiny):
    """Each cap, ftp-transfer's --rate-cap beside curl's --limit-rate, over a
    file of cap × the run time. The fixed cost of a run (start-up, login,
    data connection, close) is the shortest wall time of a `tiny` download by
    the same program; the corrected rate takes it off each capped run."""
    programs = ("ftp-transfer", "curl")
    print("- fixed cost of a run (%s download)" % tiny, flush=True)
    fixed = _measure(setup, _download_contenders(setup, server, tiny, programs=programs), "fixed cost")
    fixed_s = {p: min((r.wall_s for r in runs), default=0.0) for p, runs in fixed.items()}
    result_rows = []
    for rate, name in caps:
        label = "rate cap %s" % _rate_label(rate)
        print("- " + label, flush=True)
        results = _measure(setup, _download_contenders(setup, server, name, programs=programs, rate=rate,
                                                       tag="-cap"), label)
        result_rows.append(_cap_row(label, results, setup.size(name), rate, fixed_s))
    return result_rows, fixed_s


def _corrected_percent(size, wall_s, fixed_s, rate):
    """The rate without the fixed cost, in percent of the cap; None for a run
    too short (under twice its fixed cost) for the correction to mean much."""
    if wall_s < 2 * fixed_s:
        return None
    return 100.0 * size / (wall_s - fixed_s) / rate


def _cap_row(label, results, size, rate, fixed_s):
    corrected = {p: [c for c in (_corrected_percent(size, r.wall_s, fixed_s[p], rate) for r in runs)
                     if c is not None] for p, runs in results.items()}
    raw = {p: [100.0 * size / r.wall_s / rate for r in runs] for p, runs in results.items()}
    cells = {p: "%s (raw %s)" % (fmt_summary(corrected[p], 1, " %"), fmt_summary(raw[p], 1, " %"))
             for p in results}
    target = "within 2 % of the cap; raw no further off than curl's"
    own = rows.median_of(corrected.get("ftp-transfer", []))
    own_raw, peer_raw = rows.median_of(raw.get("ftp-transfer", [])), rows.median_of(raw.get("curl", []))
    if own is None or own_raw is None or peer_raw is None:
        return rows.Row(label, cells, target=target)
    met = abs(own - 100.0) <= 2.0 and abs(own_raw - 100.0) <= abs(peer_raw - 100.0)
    return rows.Row(label, cells, "%+.1f %%; raw %+.1f %% vs curl %+.1f %%"
                    % (own - 100.0, own_raw - 100.0, peer_raw - 100.0), target, met)


def _measure(setup, contenders, label):
    return run_interleaved(setup.runner, contenders, setup.runs, label)


def _size_label(size):
    if size >= rows.GIB and size % rows.GIB == 0:
        return "%d GiB" % (size // rows.GIB)
    return "%d MiB" % (size // rows.MIB)


def _rate_label(rate):
    return "%g KB/s" % (rate / 1000) if rate < 1_000_000 else "%g MB/s" % (rate / 1_000_000)
