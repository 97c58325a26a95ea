#!/usr/bin/python3
"""A local HTTP/1.1 update server for tests, end-to-end runs and the demo.

Serves the files under --root and lets a test shape the answer for any path through a
JSON rules file that is read again for every request:

  {"/update.ini": {"auth": "user:pw"},
   "/old.ini":    {"redirect": "/update.ini", "code": 301},
   "/slow.cab":   {"chunk_delay": 0.2},
   "/broken.cab": {"truncate": 1000}}

A rule is found by the request path without its query (as sent, or percent-decoded) and
may hold:
  status N         answer N; the body is the rule's "body" or a short text
  redirect URL     with "code" 301|302|303|307 (302 when absent); a path is made absolute
  not_modified     304 without a body
  auth "u:p"       Basic authorization; 401 with WWW-Authenticate when missing or wrong
  no_length        no Content-Length: the body ends when the connection closes
  delay S          wait S seconds before the headers
  chunk_delay S    send the body in 4096-byte pieces, S seconds apart
  truncate N       announce the whole length, send N bytes, close
  body "text"      this text in place of a file ("" is an empty 200 answer)
  headers {..}     extra or replacing response headers
  hang             read the request and never answer (until the server stops)
Checks run in this order: hang, delay, auth, redirect, not_modified, status/body/file.

Every request except GET /__stop is appended to --log as one JSON line:
  {"method", "path", "query", "version", "headers": {name: value}, "body", "body_length"}
GET /__stop answers 200 and stops the server.

--mode refuse-answer accepts connections and never reads or answers them (receive
time-outs); --mode no-accept fills its own accept queue and then never accepts, so a
further connection attempt hangs (connect time-outs). Neither mode answers /__stop; they
stop through the stop file, their lifetime or SIGTERM.
"""

import argparse
import base64
import http.server
import json
import os
import select
import socket
import sys
import threading
import time
import urllib.parse

# The servers run from the source tree: no __pycache__ beside them.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_common  # noqa: E402

CHUNK = 4096
SHORT_TEXTS = http.server.BaseHTTPRequestHandler.responses


class UpdateServer(server_common.LoggingServer):
    def __init__(self, address, args, stop_event):
        super().__init__(address, UpdateHandler, args)
        self.root = os.path.realpath(args.root)
        self.rules_file = args.rules
        self.stop_event = stop_event
        self.stop_watch = None

    def rules(self):
        if not self.rules_file or not os.path.exists(self.rules_file):
            return {}
        with open(self.rules_file, encoding="utf-8") as f:
            text = f.read()
        if not text.strip():
            return {}
        rules = json.loads(text)
        if not isinstance(rules, dict):
            raise ValueError("the rules file must hold one JSON object keyed by path")
        return rules


class UpdateHandler(server_common.LoggingHandler):
    server_version = "lf-update-server/1.0"

    # -- one request ----------------------------------------------------------------

    def _answer(self):
        raw_path, query = self._target()
        decoded_path = urllib.parse.unquote(raw_path)
        body = self._read_body()

        if raw_path == "/__stop" and self.command == "GET":
            self._send_bytes(200, b"stopping\n", {}, close=True)
            if self.server.stop_watch:
                self.server.stop_watch.request_stop("/__stop")
            return

        self._log(raw_path, query, body)

        try:
            rules = self.server.rules()
        except (OSError, ValueError) as e:
            # A broken rules file is a fault in the test: say so loudly, in the answer too.
            print("rules file: %s" % e, file=sys.stderr)
            self._send_bytes(500, ("bad rules file: %s\n" % e).encode(), {}, close=True)
            return
        rule = rules.get(raw_path)
        if rule is None:
            rule = rules.get(decoded_path, {})

        if rule.get("hang"):
            self.server.stop_event.wait()
            self.close_connection = True
            return
        if rule.get("delay"):
            if self.server.stop_event.wait(float(rule["delay"])):
                self.close_connection = True
                return

        extra = dict(rule.get("headers", {}))
        if "auth" in rule and not self._authorized(rule["auth"]):
            extra["WWW-Authenticate"] = 'Basic realm="update"'
            self._send_bytes(401, self._short(401), extra)
        elif "redirect" in rule:
            extra["Location"] = self._absolute(rule["redirect"])
            code = int(rule.get("code", 302))
            self._send_bytes(code, self._short(code), extra)
        elif rule.get("not_modified"):
            self._send_head(304, None, extra, close=False)
        elif "status" in rule or "body" in rule or self.command == "POST":
            code = int(rule.get("status", 200))
            if "body" in rule:
                content = rule["body"].encode("utf-8")
            elif "status" in rule:
                content = self._short(code)
            else:
                content = b"OK"
            self._send_bytes(code, content, extra, rule)
        else:
            self._send_file(decoded_path, extra, rule)

    def _authorized(self, user_password):
        expected = "Basic " + base64.b64encode(user_password.encode("utf-8")).decode("ascii")
        return self.headers.get("Authorization", "").strip() == expected

    def _absolute(self, target):
        if not target.startswith("/"):
            return target
        host = self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_address[1]
        return "http://%s%s" % (host, target)

    @staticmethod
    def _short(code):
        return ("%d %s\n" % (code, SHORT_TEXTS.get(code, ("",))[0])).encode("ascii")

    # -- sending --------------------------------------------------------------------

    def _send_head(self, code, length, extra, close, content_type="application/octet-stream"):
        self.send_response(code)
        headers = {}
        if code != 304:
            headers["Content-Type"] = content_type
        if length is not None:
            headers["Content-Length"] = str(length)
        headers.update(extra)
        for name, value in headers.items():
            self.send_header(name, str(value))
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

    def _send_bytes(self, code, content, extra, rule=None, close=False):
        rule = rule or {}
        self._send_body(code, len(content), extra, rule, close,
                        lambda limit, pace: self._write_paced(memoryview(content)[:limit], pace))

    def _send_file(self, path, extra, rule):
        full = os.path.realpath(os.path.join(self.server.root, path.lstrip("/")))
        inside = os.path.commonpath([full, self.server.root]) == self.server.root
        if not inside or not os.path.isfile(full):
            self._send_bytes(404, self._short(404), {})
            return
        with open(full, "rb") as f:
            size = os.fstat(f.fileno()).st_size

            def write(limit, pace):
                if pace:
                    self._write_paced_file(f, limit, pace)
                elif limit > 0:
                    # The kernel copies file to socket: full loopback speed, flat memory.
                    self.connection.sendfile(f, 0, limit)

            self._send_body(200, size, extra, rule, False, write)

    def _send_body(self, code, size, extra, rule, close, write):
        no_length = bool(rule.get("no_length"))
        truncate = rule.get("truncate")
        limit = size if truncate is None else max(0, min(int(truncate), size))
        close = close or no_length or truncate is not None
        self._send_head(code, None if no_length else size, extra, close)
        if self.command != "HEAD":
            write(limit, float(rule.get("chunk_delay") or 0))
            self.wfile.flush()

    def _write_paced(self, view, pace):
        if not pace:
            self.wfile.write(view)
            return
        for start in range(0, len(view), CHUNK):
            if start and self.server.stop_event.wait(pace):
                return
            self.wfile.write(view[start:start + CHUNK])
            self.wfile.flush()

    def _write_paced_file(self, f, limit, pace):
        sent = 0
        while sent < limit:
            if sent and self.server.stop_event.wait(pace):
                return
            piece = f.read(min(CHUNK, limit - sent))
            if not piece:
                return
            self.wfile.write(piece)
            self.wfile.flush()
            sent += len(piece)


# -- the two silent modes -----------------------------------------------------------

def refuse_answer(listener, stop):
    """Accepts every connection and keeps it open, never reading a byte."""
    held = []
    listener.setblocking(False)
    while not stop.is_set():
        ready, _, _ = select.select([listener], [], [], server_common.POLL_SECONDS)
        if ready:
            try:
                held.append(listener.accept()[0])
            except BlockingIOError:
                pass
    for s in held:
        s.close()


def never_accept(listener, stop):
    """Fills the accept queue with its own connections, so the kernel drops further SYNs
    and a client's connect() waits until its own time-out."""
    port = listener.getsockname()[1]
    fillers = []
    for _ in range(16):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(0.3)
        try:
            s.connect(("127.0.0.1", port))
        except (TimeoutError, socket.timeout):
            s.close()
            break
        fillers.append(s)
    stop.wait()
    for s in fillers:
        s.close()


def main(argv):
    server_common.redirect_output_early(argv)
    parser = argparse.ArgumentParser(description="Local HTTP update server for tests.")
    server_common.add_common_arguments(parser)
    parser.add_argument("--root", default=".", help="folder whose files are served")
    parser.add_argument("--rules", help="JSON rules file, read again for every request")
    parser.add_argument("--log", help="file that gets one JSON line per request")
    parser.add_argument("--mode", choices=["serve", "refuse-answer", "no-accept"], default="serve")
    parser.add_argument("--verbose", action="store_true", help="print a line per request")
    args = parser.parse_args(argv[1:])

    if args.mode != "serve":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", args.port))
        listener.listen(0 if args.mode == "no-accept" else 64)
        watch = server_common.StopWatch(args)
        server_common.write_port_file(args.port_file, listener.getsockname()[1])
        (never_accept if args.mode == "no-accept" else refuse_answer)(listener, watch.stop)
        listener.close()
        server_common.finish(args)

    stop_event = threading.Event()
    server = UpdateServer(("127.0.0.1", args.port), args, stop_event)

    def on_stop():
        stop_event.set()
        # shutdown() waits for serve_forever to return, so it cannot run on the serving thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    server.stop_watch = server_common.StopWatch(args, on_stop)
    server_common.write_port_file(args.port_file, server.server_address[1])
    if args.verbose:
        print("serving %s on 127.0.0.1:%d" % (server.root, server.server_address[1]), flush=True)
    server.serve_forever(poll_interval=server_common.POLL_SECONDS)
    server.server_close()
    if args.verbose:
        print("stopped: %s" % server.stop_watch.reason, flush=True)
    server_common.finish(args)


if __name__ == "__main__":
    server_common.run(main, sys.argv)
