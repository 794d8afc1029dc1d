"""The command lines of the programs compared: ftp-transfer, curl and lftp.

Each builder returns the argument list of one transfer against a server on
127.0.0.1; `remote` is a path from the server's root ("/file.bin").
"""
import os
import shlex

PROGRAMS = ("ftp-transfer", "curl", "lftp")


def download(program, exe, port, remote, local, active=False, rate_bytes_per_s=None):
    if program == "ftp-transfer":
        args = _ftp_transfer(exe, port, remote, local) + (["--active"] if active else [])
        if rate_bytes_per_s:
            # The dialog's cap is in bytes per millisecond: 1000 bytes/s units.
            args += ["--rate-cap", "%g" % (rate_bytes_per_s / 1000.0)]
        return args
    if program == "curl":
        args = _curl(port, remote) + ["-o", local] + (["-P", "127.0.0.1"] if active else [])
        if rate_bytes_per_s:
            # Plain bytes per second: curl's K and M suffixes are 1024-based.
            args += ["--limit-rate", str(int(rate_bytes_per_s))]
        return args
    if program == "lftp":
        return _lftp(port, active, "get %s -o %s" % (shlex.quote(remote), shlex.quote(local)))
    raise ValueError(program)


def upload(program, exe, port, local, remote):
    if program == "ftp-transfer":
        return _ftp_transfer(exe, port, remote, local) + ["--upload"]
    if program == "curl":
        return _curl(port, remote) + ["-T", local]
    if program == "lftp":
        return _lftp(port, False, "put %s -o %s" % (shlex.quote(local), shlex.quote(remote)))
    raise ValueError(program)


def offscreen_env():
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def _ftp_transfer(exe, port, remote, local):
    # No --user: an anonymous login, as curl and lftp make.
    return [exe, "--host", "127.0.0.1", "--port", str(port), "--remote", remote, "--local", local,
            "--unattended", "--no-ask"]


def _curl(port, remote):
    return ["curl", "-s", "-S", "ftp://127.0.0.1:%d%s" % (port, remote)]


def _lftp(port, active, command):
    script = "; ".join([
        "set cmd:fail-exit yes", "set net:max-retries 1", "set net:timeout 30",
        "set xfer:clobber yes", "set ftp:passive-mode %s" % ("off" if active else "on"),
        "open -p %d 127.0.0.1" % port, command])
    return ["lftp", "-c", script]
