"""The dialog as the user sees it: transfer_ui_bench's window updates of one
download and its Cancel latencies, turned into rows of the results table."""
import os
import signal
import subprocess

from . import clients, rows


def run(program, data_dir, name, out_dir, cancel_runs):
    """Runs transfer_ui_bench in its own process group (its pyftpdlib servers
    too), so that an interrupt or a time-out stops all of it."""
    print("- window updates and Cancel latency (transfer_ui_bench)", flush=True)
    proc = subprocess.Popen([program, data_dir, name, out_dir, str(cancel_runs)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                            env=clients.offscreen_env(), start_new_session=True)
    try:
        out, err = proc.communicate(timeout=900)
    except BaseException:
        _stop_group(proc)
        raise
    if proc.returncode != 0:
        raise RuntimeError("transfer_ui_bench failed (%d): %s" % (proc.returncode, err.strip()[-500:]))
    return [_parse(line) for line in out.splitlines() if line.strip()]


def _stop_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    except ProcessLookupError:
        proc.wait()


def _parse(line):
    """"kind key value key value ..." -> {"kind": kind, key: value, ...}."""
    words = line.split()
    record = {"kind": words[0]}
    for key, value in zip(words[1::2], words[2::2]):
        record[key] = _number(value)
    return record


def _number(text):
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


def update_row(records, size_label):
    updates = next((r for r in records if r["kind"] == "updates"), None)
    if updates is None:
        return rows.Row("window updates, download %s" % size_label, {})
    seconds = updates["elapsed_ms"] / 1000.0
    per_second = int(seconds)
    cell = "bar %d, caption %d, rate %d, time left %d" % (
        updates["bar"], updates["caption"], updates["rate"], updates["time_left"])
    ok_run = updates["result"] == 1
    met = ok_run and updates["bar"] <= 100 and updates["caption"] <= 100 and \
        updates["rate"] <= per_second and updates["time_left"] <= per_second
    return rows.Row("window updates, download %s in %.1f s" % (size_label, seconds),
                    {"ftp-transfer": cell if ok_run else cell + " (did not complete)"},
                    "allowance: bar 100, caption 100, rate %d, time left %d" % (per_second, per_second),
                    "within the display's pacing", met)


def cancel_rows(records):
    result = []
    for server in _servers_in_order(records):
        runs = [r for r in records if r["kind"] == "cancel" and r["server"] == server]
        pressed = [r["latency_ms"] for r in runs if r["pressed"] == 1 and r["result"] != 1]
        finished_first = len(runs) - len(pressed)
        label = "Cancel to DoModal return, %s server" % server
        if not pressed:
            result.append(rows.Row(label, {"ftp-transfer": "every run ended before Cancel"}, target="< 100 ms"))
            continue
        median, worst = rows.median_of(pressed), max(pressed)
        cell = "median %.1f ms, max %.1f ms (%d runs)" % (median, worst, len(pressed))
        if finished_first:
            cell += "; %d ended before Cancel" % finished_first
        result.append(rows.Row(label, {"ftp-transfer": cell}, target="< 100 ms (median and max)",
                               met=worst < 100.0))
    return result


def _servers_in_order(records):
    seen = []
    for r in records:
        if r["kind"] == "cancel" and r["server"] not in seen:
            seen.append(r["server"])
    return seen
