"""Rows of the results table: a measurement, one cell per program, the
ftp-transfer figure against the best peer, the target and whether it is met."""
import dataclasses
from typing import Optional

from .clients import PROGRAMS
from .stats import fmt_summary, summary

MIB = 1024 * 1024
GIB = 1024 * MIB
PEERS = [p for p in PROGRAMS if p != "ftp-transfer"]


@dataclasses.dataclass
class Row:
    what: str
    cells: dict
    versus: str = "—"
    target: str = "—"
    met: Optional[bool] = None


def median_of(values):
    s = summary(values)
    return None if s is None else s[0]


def throughput_row(what, results, size):
    speeds = {p: [size / r.wall_s / MIB for r in runs] for p, runs in results.items()}
    cells = {p: fmt_summary(v, 0, " MiB/s") for p, v in speeds.items()}
    own = median_of(speeds.get("ftp-transfer", []))
    peers = [m for m in (median_of(speeds.get(p, [])) for p in PEERS) if m is not None]
    if own is None or not peers:
        return Row(what, cells, target="≥ fastest peer")
    best = max(peers)
    return Row(what, cells, "%.2f× fastest" % (own / best), "≥ fastest peer", own >= best)


def cpu_row(what, results, size):
    per_gib = {p: [r.cpu_s / (size / GIB) for r in runs] for p, runs in results.items()}
    cells = {p: fmt_summary(v, 2, " s") for p, v in per_gib.items()}
    own = median_of(per_gib.get("ftp-transfer", []))
    peers = [m for m in (median_of(per_gib.get(p, [])) for p in PEERS) if m is not None]
    if own is None or not peers:
        return Row(what, cells, target="≤ most frugal peer")
    frugal = min(peers)
    ratio = "%.2f× most frugal" % (own / frugal) if frugal > 0 else "—"
    return Row(what, cells, ratio, "≤ most frugal peer", own <= frugal)


def rss_cells(results):
    return {p: fmt_summary([r.max_rss_kib / 1024 for r in runs], 1, " MiB") for p, runs in results.items()}


def rss_growth_row(what, small_results, big_results):
    cells = rss_cells(big_results)
    small = median_of([r.max_rss_kib / 1024 for r in small_results.get("ftp-transfer", [])])
    big = median_of([r.max_rss_kib / 1024 for r in big_results.get("ftp-transfer", [])])
    if small is None or big is None:
        return Row(what, cells, target="within 2 MiB of the small file's")
    growth = big - small
    return Row(what, cells, "%+.1f MiB vs small file" % growth, "within 2 MiB of the small file's",
               abs(growth) <= 2.0)
