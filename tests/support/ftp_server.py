#!/usr/bin/python3
"""A pyftpdlib FTP server for tests, on loopback and a free port.

Prints "PORT <n>" on stdout once it listens (and writes the number to
--port-file when given), then serves until it is terminated.
"""
import argparse
import logging
import os
import sys
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, help="directory the users see as /")
    parser.add_argument("--host", default="127.0.0.1", help="127.0.0.1 or ::1")
    parser.add_argument("--user", default="", help="account name (none when empty)")
    parser.add_argument("--password", default="")
    parser.add_argument("--anonymous", action="store_true", help="also accept anonymous logins")
    parser.add_argument("--throttle", type=int, default=0,
                        help="bytes per second on data connections, each way (0: no limit)")
    parser.add_argument("--passive-ports", default="",
                        help="first-last range for passive data connections")
    parser.add_argument("--port-file", default="", help="file to write the chosen port into")
    parser.add_argument("--verbose", action="store_true", help="log every command to stderr")
    parser.add_argument("--tls-cert", default="",
                        help="PEM with certificate chain and key: explicit FTPS, TLS required on "
                             "control and data connections")
    parser.add_argument("--command-log", default="",
                        help="file to append every command's verb to, one a line")
    parser.add_argument("--command-log-lines", action="store_true",
                        help="the command log holds each whole command line as received (PASS's "
                             "argument masked as ****) and marks each control connection's "
                             "start and end with (connected) and (closed)")
    parser.add_argument("--data-timeout", type=int, default=0,
                        help="seconds a data connection may carry nothing before the server drops "
                             "it with 421 (checked that often, so it goes after one to two times "
                             "this); 0: pyftpdlib's default")
    parser.add_argument("--unbuffered-uploads", action="store_true",
                        help="write each piece of an upload to its file as it arrives, so that "
                             "the file shows what the server has received")
    args = parser.parse_args()
    logging.basicConfig(level=logging.DEBUG if args.verbose else logging.WARNING)

    # Anonymous users with write access are what the tests want.
    warnings.filterwarnings("ignore", category=RuntimeWarning, module="pyftpdlib")
    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elradfmwMT")

    base = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_FTPHandler  # needs pyOpenSSL
        base = TLS_FTPHandler
    handler = type("TestHandler", (base,), {})
    if args.tls_cert:
        handler.certfile = args.tls_cert
        handler.tls_control_required = True
        handler.tls_data_required = True
    if args.command_log:
        log_path = args.command_log

        def log_entry(text):
            with open(log_path, "a") as out:
                out.write(text + "\n")

        def logged_form(line, cmd):
            if not args.command_log_lines:
                return cmd
            if cmd == "PASS":
                return "PASS ****"
            return line

        def pre_process_command(self, line, cmd, arg):
            log_entry(logged_form(line, cmd))
            base.pre_process_command(self, line, cmd, arg)
        handler.pre_process_command = pre_process_command
        if args.command_log_lines:
            def on_connect(self):
                log_entry("(connected)")
                base.on_connect(self)

            def on_disconnect(self):
                log_entry("(closed)")
                base.on_disconnect(self)
            handler.on_connect = on_connect
            handler.on_disconnect = on_disconnect
        if args.tls_cert:
            # Whether each data connection resumed the control connection's
            # TLS session (servers such as vsftpd insist on it), logged as
            # "DATA-TLS RESUMED" or "DATA-TLS NEW". OpenSSL is asked directly:
            # pyOpenSSL has no call for it.
            from OpenSSL._util import lib as openssl
            from pyftpdlib.handlers import TLS_DTPHandler

            def handle_ssl_established(self):
                reused = openssl.SSL_session_reused(self.socket._ssl)
                with open(log_path, "a") as out:
                    out.write("DATA-TLS RESUMED\n" if reused else "DATA-TLS NEW\n")
                TLS_DTPHandler.handle_ssl_established(self)
            handler.dtp_handler = type("TestTlsDTP", (TLS_DTPHandler,),
                                       {"handle_ssl_established": handle_ssl_established})
    handler.authorizer = authorizer
    handler.banner = "Tarvel test server ready."
    handler.auth_failed_timeout = 0.1
    handler.permit_foreign_addresses = False
    if args.passive_ports:
        first, last = (int(p) for p in args.passive_ports.split("-"))
        handler.passive_ports = range(first, last + 1)
    if args.throttle > 0:
        dtp = type("TestThrottledDTP", (ThrottledDTPHandler,), {})
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        handler.dtp_handler = dtp

    if args.data_timeout > 0:
        handler.dtp_handler = type("TestTimedDTP", (handler.dtp_handler,), {"timeout": args.data_timeout})
    if args.unbuffered_uploads:
        class UnbufferedFS(AbstractedFS):
            def open(self, filename, mode):
                if "r" in mode and "+" not in mode:
                    return AbstractedFS.open(self, filename, mode)
                return open(filename, mode, buffering=0)
        handler.abstracted_fs = UnbufferedFS

    server = FTPServer((args.host, 0), handler)
    port = server.socket.getsockname()[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as out:
            out.write(str(port))
        os.rename(args.port_file + ".tmp", args.port_file)
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    main()
