"""Medians and spreads of repeated measurements."""
import statistics


def summary(values):
    """(median, min, max) of a non-empty list; None for an empty one."""
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def fmt_summary(values, digits=0, unit=""):
    s = summary(values)
    if s is None:
        return "—"
    f = "%%.%df" % digits
    return ("%s%s (%s–%s)" % (f % s[0], unit, f % s[1], f % s[2]))
