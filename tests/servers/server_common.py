"""What the local test servers share: output redirection, the port file, and the ways a
server is told to stop (a stop file, a lifetime, SIGTERM, its parent going away).

A server started by a test announces itself by writing its port to the port file and
removes that file as the last thing it does, after its sockets are closed; a test waits
for the file to appear before it talks to the server and for it to disappear after it
asked the server to stop.
"""

import http.server
import json
import os
import signal
import sys
import threading
import time
import urllib.parse

POLL_SECONDS = 0.05


def run(main, argv):
    """Runs a server's main; a server that fails before it listens leaves "<port file>.failed"
    so that whoever waits for the port file learns of it at once."""
    port_file = _argument(argv, "--port-file")
    try:
        main(argv)
    except BaseException as e:
        if port_file and not os.path.exists(port_file) and not (isinstance(e, SystemExit) and not e.code):
            with open(port_file + ".failed", "w") as f:
                f.write("%s\n" % (e,))
        raise


def _argument(argv, name):
    if name in argv:
        i = argv.index(name)
        if i + 1 < len(argv):
            return argv[i + 1]
    return None


def redirect_output_early(argv):
    """Sends stdout and stderr to the file after --output, before anything can print.

    Done by hand ahead of argparse so that even a usage error lands in the file: a server
    started from a Windows program under Wine has no reliable standard handles.
    """
    path = _argument(argv, "--output")
    if not path:
        return
    # Nor should the server hold on to whatever its starter's input was (under Wine, a pipe).
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.close(null)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    os.dup2(fd, 1)
    os.dup2(fd, 2)
    os.close(fd)
    sys.stdout = os.fdopen(1, "w", buffering=1, closefd=False)
    sys.stderr = os.fdopen(2, "w", buffering=1, closefd=False)


def add_common_arguments(parser):
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--port-file", help="written with the port once listening, removed on exit")
    parser.add_argument("--lifetime", type=float, default=900.0,
                        help="seconds after which the server exits on its own")
    parser.add_argument("--stop-file", help="the server exits soon after this file appears")
    parser.add_argument("--exit-with-parent", action="store_true",
                        help="exit when the process that started the server goes away")
    parser.add_argument("--output", help="file that receives the server's stdout and stderr")


def write_port_file(path, port):
    """Writes the port under a temporary name and renames it, so a reader sees all of it or nothing."""
    if not path:
        return
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


def remove_quietly(path):
    if not path:
        return
    try:
        os.remove(path)
    except OSError:
        pass


class StopWatch:
    """Sets `stop` when the lifetime ends, the stop file appears, SIGTERM/SIGINT arrive or the
    parent goes away; calls `on_stop` once, from the watcher thread or the signal handler."""

    def __init__(self, args, on_stop=None):
        self.stop = threading.Event()
        self.reason = None
        self._on_stop = on_stop
        self._lock = threading.Lock()
        self._deadline = time.monotonic() + args.lifetime
        self._stop_file = args.stop_file
        # Under Wine the server is started through a double fork and belongs to init from
        # the start; a parent that is already init cannot be watched, and is not.
        self._parent = os.getppid() if args.exit_with_parent else None
        if self._parent == 1:
            self._parent = None
        signal.signal(signal.SIGTERM, self._on_signal)
        signal.signal(signal.SIGINT, self._on_signal)
        threading.Thread(target=self._watch, name="stop-watch", daemon=True).start()

    def request_stop(self, reason):
        with self._lock:
            if self.stop.is_set():
                return
            self.reason = reason
            self.stop.set()
        if self._on_stop:
            self._on_stop()

    def _on_signal(self, signum, _frame):
        # The stop callback may block (it waits for the serving loop), so it runs elsewhere.
        threading.Thread(target=self.request_stop, args=("signal %d" % signum,), daemon=True).start()

    def _watch(self):
        while not self.stop.wait(POLL_SECONDS):
            if time.monotonic() >= self._deadline:
                self.request_stop("lifetime")
            elif self._stop_file and os.path.exists(self._stop_file):
                self.request_stop("stop file")
            elif self._parent is not None and os.getppid() != self._parent:
                self.request_stop("parent gone")


def append_json_line(path, lock, record):
    if not path:
        return
    line = json.dumps(record, ensure_ascii=True) + "\n"
    with lock:
        with open(path, "a", encoding="ascii") as f:
            f.write(line)


class LoggingServer(http.server.ThreadingHTTPServer):
    """A threading HTTP server on its own port that logs every request to args.log."""

    daemon_threads = True
    request_queue_size = 64

    def __init__(self, address, handler, args):
        super().__init__(address, handler)
        self.log_file = args.log
        self.log_lock = threading.Lock()
        self.verbose = args.verbose

    def handle_error(self, request, client_address):
        # A client that hangs up in the middle of an answer is part of what tests do.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


class LoggingHandler(http.server.BaseHTTPRequestHandler):
    """HTTP/1.1 answers from _answer() for GET, HEAD and POST, the request target as sent,
    the request body (chunked or not) and the request log line tests read."""

    protocol_version = "HTTP/1.1"

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):  # noqa: A002 (the base class names it so)
        if self.server.verbose:
            super().log_message(format, *args)

    def do_GET(self):
        self._answer()

    def do_HEAD(self):
        self._answer()

    def do_POST(self):
        self._answer()

    def _answer(self):
        raise NotImplementedError

    def _target(self):
        """(path, query) as the client sent them: http.server folds leading slashes in
        self.path and urlsplit would read "//x" as a host name, but a doubled slash is
        something a test wants to see in the log."""
        target = self.requestline.split(" ")[1] if " " in self.requestline else self.path
        if target.startswith("/"):
            path, _, query = target.partition("?")
            return path, query
        split = urllib.parse.urlsplit(target)
        return split.path, split.query

    def _read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            parts = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(parts)
                parts.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _log(self, path, query, body):
        headers = {}
        for name, value in self.headers.items():
            headers[name] = headers[name] + ", " + value if name in headers else value
        append_json_line(self.server.log_file, self.server.log_lock, {
            "method": self.command,
            "path": path,
            "query": query,
            "version": self.request_version,
            "headers": headers,
            "body": body.decode("utf-8", errors="replace"),
            "body_length": len(body),
        })


def finish(args):
    """Last step of every server: the stop file is consumed and the port file removed."""
    remove_quietly(args.stop_file)
    remove_quietly(args.port_file)
    sys.stdout.flush()
    sys.stderr.flush()
    # Threads still blocked in a slow or hanging answer must not keep the process alive.
    os._exit(0)
