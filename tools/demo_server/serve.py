#!/usr/bin/python3
"""The demo's package server: pyftpdlib on 127.0.0.1, serving one folder
read-only to one account, with downloads throttled so that the progress of a
transfer can be watched.

The account and password come from the [server] section of a settings file
(the same format the download tool reads); the password is never printed.
The server listens on a free port and writes its number to --port-file.
With --certfile and --keyfile it speaks FTP over TLS only (AUTH TLS, then
PROT P): a client that will not encrypt cannot log in or transfer."""

import argparse
import configparser
import logging
import pathlib
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

BUILT_IN_ACCOUNT = "zoredeveduvaza"


def read_login(settings_file):
    parser = configparser.ConfigParser(comment_prefixes=("#", ";"), interpolation=None)
    with open(settings_file, encoding="utf-8-sig") as stream:
        parser.read_file(stream)

    def value(key):
        text = parser.get("server", key, fallback="").strip()
        if len(text) >= 2 and text[0] == text[-1] == '"':
            text = text[1:-1]
        return text

    account = value("account") or BUILT_IN_ACCOUNT
    password = value("password")
    if not password:
        sys.exit(f"serve.py: {settings_file} gives no password in [server]")
    return account, password


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, type=pathlib.Path, help="folder with the packages")
    parser.add_argument("--settings", required=True, help="settings file with account and password")
    parser.add_argument("--port-file", required=True, type=pathlib.Path, help="receives the port number")
    parser.add_argument("--rate", type=int, default=768 * 1024, help="download limit in bytes per second")
    parser.add_argument("--certfile", help="server certificate (PEM): FTP over TLS only")
    parser.add_argument("--keyfile", help="the certificate's private key (PEM)")
    args = parser.parse_args()

    account, password = read_login(args.settings)
    authorizer = DummyAuthorizer()
    authorizer.add_user(account, password, str(args.root.resolve()), perm="elr")

    if args.certfile:
        # TLS on the data connection first, the throttle around what it sends.
        class ThrottledTransfer(TLS_DTPHandler, ThrottledDTPHandler):
            write_limit = args.rate  # what the server sends, that is downloads

        class PackageHandler(TLS_FTPHandler):
            certfile = args.certfile
            keyfile = args.keyfile
            tls_control_required = True
            tls_data_required = True
    else:
        class ThrottledTransfer(ThrottledDTPHandler):
            write_limit = args.rate  # what the server sends, that is downloads

        class PackageHandler(FTPHandler):
            pass

    PackageHandler.authorizer = authorizer
    PackageHandler.dtp_handler = ThrottledTransfer
    PackageHandler.banner = "Tarvel demo package server"

    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", 0), PackageHandler)
    port = server.socket.getsockname()[1]

    def stop(*_):
        server.close_all()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    temporary = args.port_file.with_suffix(".part")
    temporary.write_text(f"{port}\n")
    temporary.replace(args.port_file)
    secure = " over TLS" if args.certfile else ""
    print(f"package server{secure} on 127.0.0.1:{port}, account {account}, folder {args.root}", flush=True)
    server.serve_forever(handle_exit=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
