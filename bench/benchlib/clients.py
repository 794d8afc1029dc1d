"""The command lines of the programs compared: ftp-transfer, curl and lftp.

Each builder returns the argument list of one transfer against a server on
127.0.0.1; `remote` is a path from the server's root ("/file.bin"). With
`ca_file` the transfer is explicit FTPS (AUTH TLS, data protected with PROT
P), the server's certificate checked against that CA file alone.
"""
import os
import shlex

PROGRAMS = ("ftp-transfer", "curl", "lftp")
# curl 7.88 (Debian 12) cannot download in active mode over TLS: it ends with
# "sa_addr inet_ntop() failed with errno 97" or waits for ever, so that row
# compares with lftp alone.
ACTIVE_FTPS_PROGRAMS = ("ftp-transfer", "lftp")


def download(program, exe, port, remote, local, active=False, rate_bytes_per_s=None, ca_file=None):
    if program == "ftp-transfer":
        args = _ftp_transfer(exe, port, remote, local, ca_file) + (["--active"] if active else [])
        if rate_bytes_per_s:
            # The dialog's cap is in bytes per millisecond: 1000 bytes/s units.
            args += ["--rate-cap", "%g" % (rate_bytes_per_s / 1000.0)]
        return args
    if program == "curl":
        args = _curl(port, remote, ca_file) + ["-o", local] + (["-P", "127.0.0.1"] if active else [])
        if rate_bytes_per_s:
            # Plain bytes per second: curl's K and M suffixes are 1024-based.
            args += ["--limit-rate", str(int(rate_bytes_per_s))]
        return args
    if program == "lftp":
        return _lftp(port, active, "get %s -o %s" % (shlex.quote(remote), shlex.quote(local)), ca_file)
    raise ValueError(program)


def download_in_pieces(program, exe, port, remote, local, connections):
    """One download over `connections` connections where the program can:
    ftp-transfer --connections, lftp pget -n; curl has one."""
    if program == "ftp-transfer":
        return _ftp_transfer(exe, port, remote, local, None) + ["--connections", str(connections)]
    if program == "lftp":
        return _lftp(port, False, "pget -n %d %s -o %s" % (connections, shlex.quote(remote), shlex.quote(local)),
                     None)
    return download(program, exe, port, remote, local)


def upload(program, exe, port, local, remote, ca_file=None):
    if program == "ftp-transfer":
        return _ftp_transfer(exe, port, remote, local, ca_file) + ["--upload"]
    if program == "curl":
        return _curl(port, remote, ca_file) + ["-T", local]
    if program == "lftp":
        return _lftp(port, False, "put %s -o %s" % (shlex.quote(local), shlex.quote(remote)), ca_file)
    raise ValueError(program)


def offscreen_env():
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def unattended_env():
    # As a script runs it: ftp-transfer --unattended picks its own platform.
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    return env


def _ftp_transfer(exe, port, remote, local, ca_file):
    # No --user: an anonymous login, as curl and lftp make.
    args = [exe, "--unattended", "--no-ask", "-q", "-o", local, "ftp://127.0.0.1:%d%s" % (port, remote)]
    return args + (["--tls", "--ca-file", ca_file] if ca_file else [])


def _curl(port, remote, ca_file):
    tls = ["--ssl-reqd", "--cacert", ca_file] if ca_file else []
    return ["curl", "-s", "-S"] + tls + ["ftp://127.0.0.1:%d%s" % (port, remote)]


def _lftp(port, active, command, ca_file):
    settings = ["set cmd:fail-exit yes", "set net:max-retries 1", "set net:timeout 30",
                "set xfer:clobber yes", "set ftp:passive-mode %s" % ("off" if active else "on")]
    if ca_file:
        # lftp keeps anonymous logins in clear unless told otherwise.
        settings += ["set ftp:ssl-force true", "set ftp:ssl-allow-anonymous true",
                     "set ftp:ssl-protect-data true", "set ssl:verify-certificate true",
                     "set ssl:ca-file %s" % shlex.quote(ca_file)]
    script = "; ".join(settings + ["open -p %d 127.0.0.1" % port, command])
    return ["lftp", "-c", script]
