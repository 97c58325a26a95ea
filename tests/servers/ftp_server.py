#!/usr/bin/python3
"""A local read-only FTP server for tests, end-to-end runs and the demo (pyftpdlib).

Listens on 127.0.0.1 only. Logs in the user given by --user/--password and, with
--anonymous, "anonymous" with any password; both see --root read-only. Passive data
connections use a few free ports picked at start; active mode (PORT) is allowed.
Every command is appended to --log as one JSON line: {"method": COMMAND, "path": ARGUMENT}.
Stops on its lifetime, the stop file, SIGTERM or SIGINT.
"""

import argparse
import logging
import os
import socket
import sys
import threading

# The servers run from the source tree: no __pycache__ beside them.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_common  # noqa: E402

from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.handlers import FTPHandler  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402

READ_ONLY = "elr"  # change folder, list, retrieve
PASSIVE_PORT_COUNT = 8


def free_ports(count):
    """Ports that are free right now: the kernel's picks for sockets bound to port 0."""
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.1", 0))
            sockets.append(s)
        return sorted(s.getsockname()[1] for s in sockets)
    finally:
        for s in sockets:
            s.close()


class LoggingHandler(FTPHandler):
    log_file = None
    log_lock = threading.Lock()

    def pre_process_command(self, line, cmd, arg):
        server_common.append_json_line(self.log_file, self.log_lock,
                                       {"method": cmd, "path": arg or ""})
        super().pre_process_command(line, cmd, arg)


def main(argv):
    server_common.redirect_output_early(argv)
    parser = argparse.ArgumentParser(description="Local read-only FTP server for tests.")
    server_common.add_common_arguments(parser)
    parser.add_argument("--root", default=".", help="folder the users see")
    parser.add_argument("--user", help="user name")
    parser.add_argument("--password", default="", help="the user's password")
    parser.add_argument("--anonymous", action="store_true", help="also allow anonymous login")
    parser.add_argument("--log", help="file that gets one JSON line per command")
    parser.add_argument("--verbose", action="store_true", help="print pyftpdlib's log of each session")
    args = parser.parse_args(argv[1:])
    # pyftpdlib prints every command to stderr unless logging is already set up.
    logging.basicConfig(level=logging.INFO if args.verbose else logging.WARNING)
    if not args.user and not args.anonymous:
        parser.error("give --user/--password, --anonymous or both")

    root = os.path.realpath(args.root)
    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, root, perm=READ_ONLY)
    if args.anonymous:
        authorizer.add_anonymous(root, perm=READ_ONLY)

    LoggingHandler.authorizer = authorizer
    LoggingHandler.passive_ports = free_ports(PASSIVE_PORT_COUNT)
    LoggingHandler.log_file = args.log
    LoggingHandler.banner = "lf-ftp-server ready."
    # A refused password is answered at once, not after pyftpdlib's usual 3 s pause.
    LoggingHandler.auth_failed_timeout = 0.1

    server = FTPServer(("127.0.0.1", args.port), LoggingHandler)
    watch = server_common.StopWatch(args)
    server_common.write_port_file(args.port_file, server.address[1])
    while not watch.stop.is_set():
        server.serve_forever(timeout=server_common.POLL_SECONDS, blocking=False, handle_exit=False)
    server.close_all()
    server_common.finish(args)


if __name__ == "__main__":
    server_common.run(main, sys.argv)
