"""The FTP servers the bench measures against, each on 127.0.0.1 and a free port.

Each is a context manager: leaving the `with` block (normally, on an error or
on Ctrl-C) stops the server's whole process group and waits for it.
"""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import time

VSFTPD = "/usr/sbin/vsftpd"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until_listening(port, proc, timeout_s=15):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("the server exited with %s before listening" % proc.returncode)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("the server did not listen on port %d within %d s" % (port, timeout_s))


class _Server:
    name = "?"
    upload_dir = "up"

    def __init__(self, tls=None):
        self.proc = None
        self.port = None
        self.tls = tls        # TlsFiles: explicit FTPS only, on control and data connections
        self.ca_file = tls.ca_file if tls else None
        if tls:
            self.name += " FTPS"

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            return
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        except ProcessLookupError:
            self.proc.wait()


class TlsFiles:
    """The test CA and a server certificate for 127.0.0.1 by it, made by
    tests/support/tls_certificates.py in `directory` (made again every run)."""

    def __init__(self, repo, directory):
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        subprocess.run(["/usr/bin/python3", os.path.join(repo, "tests", "support", "tls_certificates.py"),
                        directory], check=True, stdout=subprocess.DEVNULL)
        self.ca_file = os.path.join(directory, "ca.pem")
        self.server_pem = os.path.join(directory, "good.pem")  # certificate and key


class Pyftpdlib(_Server):
    """tests/support/ftp_server.py: anonymous with write access; sends with
    sendfile (in clear; through pyOpenSSL over TLS)."""
    name = "pyftpdlib"

    def __init__(self, repo, root, tls=None, throttle=None):
        super().__init__(tls)
        self.script = os.path.join(repo, "tests", "support", "ftp_server.py")
        self.root = root
        # Bytes per second for each data connection, the way public servers
        # hold one session to a rate: None for no limit.
        self.throttle = throttle
        if throttle:
            self.name = "pyftpdlib, %d MiB/s per connection" % (throttle // (1024 * 1024))

    def __enter__(self):
        os.makedirs(os.path.join(self.root, self.upload_dir), exist_ok=True)
        tls = ["--tls-cert", self.tls.server_pem] if self.tls else []
        throttle = ["--throttle", str(self.throttle)] if self.throttle else []
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", self.script, "--root", self.root, "--anonymous"] + tls + throttle,
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, start_new_session=True, text=True)
        try:
            line = self.proc.stdout.readline().split()
            if len(line) != 2 or line[0] != "PORT":
                raise RuntimeError("pyftpdlib did not announce its port")
            self.port = int(line[1])
        except BaseException:
            self.stop()
            raise
        return self


class Vsftpd(_Server):
    """vsftpd run standalone with its own configuration; no system service is involved."""
    name = "vsftpd"
    upload_dir = "pub"  # vsftpd wants the anonymous root itself not writable

    def __init__(self, root, work_dir, tls=None):
        super().__init__(tls)
        self.root = root
        self.work_dir = work_dir

    @staticmethod
    def unusable_reason():
        if not os.access(VSFTPD, os.X_OK):
            return ("vsftpd is not installed (scripts/bench installs it only where installing "
                    "cannot start the system's vsftpd service)")
        if os.geteuid() != 0:
            return "vsftpd runs its anonymous sessions in a chroot, which needs root"
        return None

    def __enter__(self):
        self._prepare_dirs()
        self.port = free_port()
        config = os.path.join(self.work_dir, "vsftpd.conf")
        with open(config, "w") as out:
            out.write(self._config())
        self.proc = subprocess.Popen([VSFTPD, config], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, start_new_session=True)
        try:
            wait_until_listening(self.port, self.proc)
        except BaseException:
            self.stop()
            raise
        return self

    def _prepare_dirs(self):
        os.makedirs(os.path.join(self.work_dir, "empty"), exist_ok=True)
        uploads = os.path.join(self.root, self.upload_dir)
        os.makedirs(uploads, exist_ok=True)
        ftp = pwd.getpwnam("ftp")
        shutil.chown(uploads, ftp.pw_uid, ftp.pw_gid)
        for path in (self.root, self.work_dir, os.path.join(self.work_dir, "empty")):
            os.chmod(path, 0o755)

    def _config(self):
        settings = {
            "listen": "YES", "listen_ipv6": "NO", "listen_address": "127.0.0.1",
            "listen_port": self.port, "background": "NO",
            "anonymous_enable": "YES", "local_enable": "NO", "no_anon_password": "YES",
            "anon_root": self.root, "write_enable": "YES", "anon_upload_enable": "YES",
            "anon_mkdir_write_enable": "YES", "anon_other_write_enable": "YES", "anon_umask": "022",
            "pasv_enable": "YES", "port_enable": "YES", "connect_from_port_20": "NO",
            "seccomp_sandbox": "NO", "isolate": "NO", "isolate_network": "NO",
            "xferlog_enable": "NO", "dual_log_enable": "NO",
            "vsftpd_log_file": os.path.join(self.work_dir, "vsftpd.log"),
            "secure_chroot_dir": os.path.join(self.work_dir, "empty"),
        }
        if self.tls:
            # TLS required for the login and every data connection; the data
            # connections must resume the control connection's session
            # (require_ssl_reuse, on by default).
            settings.update({
                "ssl_enable": "YES", "allow_anon_ssl": "YES", "force_anon_logins_ssl": "YES",
                "force_anon_data_ssl": "YES", "rsa_cert_file": self.tls.server_pem,
                "rsa_private_key_file": self.tls.server_pem, "ssl_ciphers": "HIGH",
            })
        return "".join("%s=%s\n" % item for item in settings.items())

