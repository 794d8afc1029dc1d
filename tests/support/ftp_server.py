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


TRANSFER_COMMANDS = {"RETR", "STOR", "APPE", "STOU", "LIST", "NLST", "MLSD"}
DATA_SETUP_COMMANDS = {"PASV", "EPSV", "PORT", "EPRT"}


def order_data_tls(handler, order):
    """Makes `handler` insist on one order of a data connection's TLS
    handshake and its transfer command (see --data-tls-order)."""
    import select
    import socket
    import struct

    base_pre_process_command = handler.pre_process_command
    base_push_dtp_data = handler.push_dtp_data
    base_on_dtp_connection = handler._on_dtp_connection
    base_dtp = handler.dtp_handler

    def pre_process_command(self, line, cmd, arg):
        if cmd in DATA_SETUP_COMMANDS:
            self.transfer_requested = False
        elif cmd in TRANSFER_COMMANDS:
            self.transfer_requested = True
        base_pre_process_command(self, line, cmd, arg)

    def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
        channel = self.data_channel
        if order == "handshake-first" and channel is None:
            # No reply until the data connection has come and done its handshake.
            self._out_dtp_queue = (data, isproducer, file, cmd)
            return
        if order == "handshake-first" and not channel._ssl_established:
            channel.held_transfer = (data, isproducer, file, cmd)
            # A connection in use (pyftpdlib closes an idle one that becomes
            # readable) that reads, for its handshake, though it only sends.
            channel._initialized = True
            channel._ssl_want_read = True
            channel.modify_ioloop_events(channel.ioloop.READ)
            return
        base_push_dtp_data(self, data, isproducer, file, cmd)

    def on_dtp_connection(self):
        queued, self._out_dtp_queue = self._out_dtp_queue, None
        base_on_dtp_connection(self)
        if queued is not None:
            push_dtp_data(self, *queued)

    def handle_ssl_established(self):
        base_dtp.handle_ssl_established(self)
        held = getattr(self, "held_transfer", None)
        if held is not None:
            self.held_transfer = None
            base_push_dtp_data(self.cmd_channel, *held)

    def do_ssl_handshake(self):
        if order == "command-first" and not getattr(self.cmd_channel, "transfer_requested", False):
            readable, _, _ = select.select([self.socket], [], [], 0)
            if readable:  # the client's hello, before the command it belongs to
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.close()
                return None
        return base_dtp._do_ssl_handshake(self)

    handler.pre_process_command = pre_process_command
    handler.push_dtp_data = push_dtp_data
    if order == "handshake-first":
        handler._on_dtp_connection = on_dtp_connection
    handler.dtp_handler = type("OrderedTlsDTP", (base_dtp,), {
        "handle_ssl_established": handle_ssl_established,
        "_do_ssl_handshake": do_ssl_handshake,
    })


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
    parser.add_argument("--implicit-tls", action="store_true",
                        help="with --tls-cert, implicit FTPS: each control connection is secured "
                             "as it is accepted, before the greeting (no AUTH); data connections "
                             "as with explicit FTPS")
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
    parser.add_argument("--max-cons-per-ip", type=int, default=0,
                        help="control connections one address may hold at once (0: any); "
                             "one more is greeted with 421")
    parser.add_argument("--unbuffered-uploads", action="store_true",
                        help="write each piece of an upload to its file as it arrives, so that "
                             "the file shows what the server has received")
    parser.add_argument("--data-tls-order", choices=("any", "handshake-first", "command-first"),
                        default="any",
                        help="with --tls-cert, what a data connection's TLS handshake must come "
                             "after: handshake-first holds the transfer command's 1xx reply until "
                             "the handshake is done (as servers that wait for it do); "
                             "command-first resets a data connection whose handshake arrives "
                             "before its transfer command")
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
    if args.tls_cert and args.implicit_tls:
        # pyftpdlib has no implicit FTPS of its own: the accepted socket is
        # put into TLS before the greeting, which then waits for the
        # handshake in the handler's output queue.
        def handle(self):
            self.secure_connection(self.ssl_context)
            base.handle(self)
        handler.handle = handle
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

    if args.tls_cert and args.data_tls_order != "any":
        order_data_tls(handler, args.data_tls_order)
    server = FTPServer((args.host, 0), handler)
    server.max_cons_per_ip = args.max_cons_per_ip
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
