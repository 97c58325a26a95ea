#!/usr/bin/python3
"""Self-test of the local test servers: each rule family, the request log, the silent
modes, the FTP server, the demo platform's pages and commands, and the ways a server stops. Run with Debian's /usr/bin/python3."""

import base64
import ftplib
import http.client
import io
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


class Server:
    """One server process in a folder of its own; stopped through its stop file."""

    def __init__(self, script, *args, root=None):
        self.dir = tempfile.mkdtemp(prefix="lf-server-test-")
        self.root = root or os.path.join(self.dir, "root")
        os.makedirs(self.root, exist_ok=True)
        self.port_file = os.path.join(self.dir, "port")
        self.stop_file = os.path.join(self.dir, "stop")
        self.rules_file = os.path.join(self.dir, "rules.json")
        self.log_file = os.path.join(self.dir, "log.jsonl")
        self.output = os.path.join(self.dir, "output.txt")
        command = [sys.executable, os.path.join(HERE, script), "--root", self.root, "--port", "0",
                   "--port-file", self.port_file, "--stop-file", self.stop_file,
                   "--log", self.log_file, "--output", self.output, *args]
        if script == "update_server.py":
            command += ["--rules", self.rules_file]
        elif script == "demo_platform.py":
            command += ["--commands", self.rules_file]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("server did not start: " + self.read_output())
            time.sleep(0.02)
        with open(self.port_file) as f:
            self.port = int(f.read())

    def read_output(self):
        try:
            with open(self.output) as f:
                return f.read()
        except OSError:
            return ""

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def write(self, name, data):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def rules(self, rules):
        with open(self.rules_file + ".tmp", "w") as f:
            json.dump(rules, f)
        os.replace(self.rules_file + ".tmp", self.rules_file)

    def requests(self):
        if not os.path.exists(self.log_file):
            return []
        with open(self.log_file) as f:
            return [json.loads(line) for line in f]

    def stop(self):
        if self.process.poll() is None:
            open(self.stop_file, "w").close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def http_server(*args):
    return Server("update_server.py", *args)


def request(server, path, method="GET", headers=None, body=None, timeout=10):
    """One request on a fresh connection: (status, headers, body, connection still readable)."""
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.headers, response.read()
    finally:
        connection.close()


def raw_request(port, text, timeout=10):
    """Sends raw bytes and reads until the server closes: the whole answer as bytes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(text.encode())
        chunks = []
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)


class HttpFiles(unittest.TestCase):
    def test_files_are_served_by_path_and_missing_or_outside_ones_are_404(self):
        with http_server() as server:
            server.write("a.txt", b"hello\n")
            server.write("sub dir/b.bin", bytes(range(256)) * 40)
            outside = os.path.join(server.dir, "secret.txt")
            with open(outside, "w") as f:
                f.write("secret")
            cases = [
                ("GET", "/a.txt", 200, b"hello\n"),
                ("GET", "/a.txt?version=2&x=%20", 200, b"hello\n"),
                ("GET", "//a.txt", 200, b"hello\n"),
                ("GET", "/sub%20dir/b.bin", 200, bytes(range(256)) * 40),
                ("HEAD", "/a.txt", 200, b""),
                ("GET", "/missing.ini", 404, b"404 Not Found\n"),
                ("GET", "/sub%20dir", 404, b"404 Not Found\n"),
                ("GET", "/../secret.txt", 404, b"404 Not Found\n"),
                ("GET", "/%2e%2e/secret.txt", 404, b"404 Not Found\n"),
            ]
            for method, path, status, body in cases:
                with self.subTest(method=method, path=path):
                    got_status, headers, got_body = request(server, path, method)
                    self.assertEqual((got_status, got_body), (status, body))
                    if status == 200:
                        self.assertEqual(headers["Content-Type"], "application/octet-stream")
                        expected_length = 6 if path.lstrip("/").startswith("a.txt") else len(body)
                        self.assertEqual(headers["Content-Length"], str(expected_length))

    def test_one_connection_carries_several_requests(self):
        with http_server() as server:
            server.write("a.txt", b"A")
            server.write("b.txt", b"BB")
            server.rules({"/304": {"not_modified": True}})
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            for path, status, body in [("/a.txt", 200, b"A"), ("/missing", 404, b"404 Not Found\n"),
                                       ("/304", 304, b""), ("/b.txt", 200, b"BB")]:
                connection.request("GET", path)
                response = connection.getresponse()
                self.assertEqual((response.status, response.read()), (status, body))
            connection.close()
            self.assertEqual(len(server.requests()), 4)

    def test_large_files_stream_with_flat_memory(self):
        size = 96 << 20
        with http_server() as server:
            with open(os.path.join(server.root, "big.bin"), "wb") as f:
                f.truncate(size)  # sparse: costs no disk
            with urllib.request.urlopen(server.url("/big.bin"), timeout=60) as response:
                received = 0
                while True:
                    chunk = response.read(1 << 20)
                    if not chunk:
                        break
                    received += len(chunk)
            self.assertEqual(received, size)
            with open("/proc/%d/status" % server.process.pid) as f:
                peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
            self.assertLess(peak * 1024, size // 2, "the server held the file in memory")


class HttpRules(unittest.TestCase):
    def test_status_body_and_post_answers(self):
        with http_server() as server:
            server.write("a.txt", b"file")
            server.rules({
                "/error": {"status": 500},
                "/teapot": {"status": 418, "body": "short and stout"},
                "/empty": {"body": ""},
                "/text": {"body": "[update]\nversion=2.1\n\u4e2d"},
                "/a.txt": {"headers": {"Last-Modified": "Mon, 01 Jan 2024 00:00:00 GMT"}},
                "/login": {"body": "token=1"},
            })
            cases = [
                ("GET", "/error", None, 500, b"500 Internal Server Error\n"),
                ("GET", "/teapot", None, 418, b"short and stout"),
                ("GET", "/empty", None, 200, b""),
                ("GET", "/text?q=1", None, 200, "[update]\nversion=2.1\n\u4e2d".encode()),
                ("GET", "/a.txt", None, 200, b"file"),
                ("POST", "/report", "a=1&b=\u4e2d", 200, b"OK"),
                ("POST", "/login", "user=x", 200, b"token=1"),
            ]
            for method, path, body, status, expected in cases:
                with self.subTest(path=path):
                    got_status, headers, got = request(server, path, method,
                                                       body=body.encode() if body else None)
                    self.assertEqual((got_status, got), (status, expected))
                    self.assertEqual(headers["Content-Length"], str(len(expected)))
            _, headers, _ = request(server, "/a.txt")
            self.assertEqual(headers["Last-Modified"], "Mon, 01 Jan 2024 00:00:00 GMT")
            posts = [r for r in server.requests() if r["method"] == "POST"]
            self.assertEqual([(p["path"], p["body"], p["body_length"]) for p in posts],
                             [("/report", "a=1&b=\u4e2d", 9), ("/login", "user=x", 6)])

    def test_redirects_by_code_through_chains_and_to_absolute_urls(self):
        with http_server() as server, http_server() as other:
            server.write("final.ini", b"final")
            other.write("elsewhere.ini", b"elsewhere")
            server.rules({
                "/301": {"redirect": "/final.ini", "code": 301},
                "/302": {"redirect": "/final.ini"},
                "/303": {"redirect": "/final.ini", "code": 303},
                "/307": {"redirect": "/final.ini", "code": 307},
                "/chain1": {"redirect": "/chain2", "code": 301},
                "/chain2": {"redirect": "/chain3", "code": 302},
                "/chain3": {"redirect": "/final.ini", "code": 307},
                "/away": {"redirect": other.url("/elsewhere.ini")},
            })
            for code in (301, 302, 303, 307):
                with self.subTest(code=code):
                    status, headers, _ = request(server, "/%d" % code)
                    self.assertEqual(status, code)
                    self.assertEqual(headers["Location"], server.url("/final.ini"))
            for path, body in [("/chain1", b"final"), ("/away", b"elsewhere")]:
                with self.subTest(path=path):
                    with urllib.request.urlopen(server.url(path), timeout=10) as response:
                        self.assertEqual(response.read(), body)
            chain = [r["path"] for r in server.requests() if r["path"].startswith(("/chain", "/final"))]
            self.assertEqual(chain, ["/chain1", "/chain2", "/chain3", "/final.ini"])

    def test_basic_authorization(self):
        with http_server() as server:
            server.write("update.ini", b"secret")
            server.rules({"/update.ini": {"auth": "teacher:p\u00e4ss word"}})
            good = "Basic " + base64.b64encode("teacher:p\u00e4ss word".encode()).decode()
            bad = "Basic " + base64.b64encode(b"teacher:wrong").decode()
            for name, headers, status in [("missing", {}, 401), ("wrong", {"Authorization": bad}, 401),
                                          ("not basic", {"Authorization": "Bearer x"}, 401),
                                          ("right", {"Authorization": good}, 200)]:
                with self.subTest(name):
                    got_status, got_headers, body = request(server, "/update.ini", headers=headers)
                    self.assertEqual(got_status, status)
                    if status == 401:
                        self.assertEqual(got_headers["WWW-Authenticate"], 'Basic realm="update"')
                    else:
                        self.assertEqual(body, b"secret")

    def test_rules_are_read_again_for_every_request_and_a_broken_file_is_reported(self):
        with http_server() as server:
            server.write("a.txt", b"file")
            self.assertEqual(request(server, "/a.txt")[0], 200)
            server.rules({"/a.txt": {"status": 503}})
            self.assertEqual(request(server, "/a.txt")[0], 503)
            server.rules({})
            self.assertEqual(request(server, "/a.txt")[0], 200)
            with open(server.rules_file, "w") as f:
                f.write("{not json")
            status, _, body = request(server, "/a.txt")
            self.assertEqual(status, 500)
            self.assertIn(b"bad rules file", body)


class HttpBodies(unittest.TestCase):
    DATA = bytes(i % 251 for i in range(5 * 4096 + 100))

    def test_no_length_sends_the_body_then_closes(self):
        with http_server() as server:
            server.write("f.bin", self.DATA)
            server.rules({"/f.bin": {"no_length": True}, "/t": {"body": "text", "no_length": True}})
            for path, expected in [("/f.bin", self.DATA), ("/t", b"text")]:
                with self.subTest(path=path):
                    answer = raw_request(server.port, "GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path)
                    head, _, body = answer.partition(b"\r\n\r\n")
                    self.assertNotIn(b"content-length", head.lower())
                    self.assertIn(b"connection: close", head.lower())
                    self.assertEqual(body, expected)

    def test_truncate_announces_the_whole_length_and_sends_part(self):
        with http_server() as server:
            server.write("f.bin", self.DATA)
            server.rules({"/f.bin": {"truncate": 1000}, "/zero": {"body": "abcdef", "truncate": 0},
                         "/over": {"body": "abc", "truncate": 99}})
            for path, length, sent in [("/f.bin", len(self.DATA), self.DATA[:1000]),
                                       ("/zero", 6, b""), ("/over", 3, b"abc")]:
                with self.subTest(path=path):
                    answer = raw_request(server.port, "GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path)
                    head, _, body = answer.partition(b"\r\n\r\n")
                    self.assertIn(b"Content-Length: %d\r\n" % length, head + b"\r\n")
                    self.assertEqual(body, sent)
            with self.assertRaises(http.client.IncompleteRead):
                request(server, "/f.bin")

    def test_delay_and_chunk_delay_slow_the_answer(self):
        with http_server() as server:
            server.write("slow", self.DATA)  # 6 chunks of 4096 bytes
            server.rules({"/late": {"delay": 0.6, "body": "late"},
                          "/slow": {"chunk_delay": 0.15},
                          "/slow-text": {"body": "x" * 9000, "chunk_delay": 0.15}})
            for path, least, body in [("/late", 0.6, b"late"), ("/slow", 5 * 0.15, self.DATA),
                                      ("/slow-text", 2 * 0.15, b"x" * 9000)]:
                with self.subTest(path=path):
                    start = time.monotonic()
                    status, _, got = request(server, path)
                    self.assertEqual((status, got), (200, body))
                    self.assertGreaterEqual(time.monotonic() - start, least)
            # A read time-out shorter than the pause between chunks fires in the middle of the body.
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=5)
            connection.request("GET", "/slow")
            response = connection.getresponse()
            self.assertEqual(response.read(4096), self.DATA[:4096])
            connection.sock.settimeout(0.05)
            with self.assertRaises(TimeoutError):
                response.read(4096)
            connection.close()

    def test_hang_reads_the_request_and_never_answers_until_stopped(self):
        server = http_server()
        try:
            server.rules({"/hang": {"hang": True}})
            s = socket.create_connection(("127.0.0.1", server.port), timeout=0.5)
            s.sendall(b"GET /hang HTTP/1.1\r\nHost: x\r\n\r\n")
            with self.assertRaises(TimeoutError):
                s.recv(1)
            self.assertEqual([r["path"] for r in server.requests()], ["/hang"])
            s.settimeout(10)
            start = time.monotonic()
            server.stop()
            self.assertLess(time.monotonic() - start, 5)
            self.assertIn(s.recv(1), (b"",))
            s.close()
        finally:
            server.stop()


class HttpLog(unittest.TestCase):
    def test_each_request_is_logged_with_its_line_headers_and_body(self):
        with http_server() as server:
            server.write("update.ini", b"x")
            request(server, "/update.ini?t=123", headers={
                "User-Agent": "LFeduApp Updater", "Cache-Control": "no-cache", "Pragma": "no-cache",
                "Authorization": "Basic dTpw"})
            request(server, "/report.asp", "POST", body=b"name=%E4%B8%AD", headers={"User-Agent": "U2"})
            get, post = server.requests()
            self.assertEqual((get["method"], get["path"], get["query"], get["version"]),
                             ("GET", "/update.ini", "t=123", "HTTP/1.1"))
            request(server, "//dir//update.ini")
            self.assertEqual(server.requests()[-1]["path"], "//dir//update.ini")
            for name, value in [("User-Agent", "LFeduApp Updater"), ("Cache-Control", "no-cache"),
                                ("Pragma", "no-cache"), ("Authorization", "Basic dTpw"),
                                ("Host", "127.0.0.1:%d" % server.port)]:
                self.assertEqual(get["headers"].get(name), value, name)
            self.assertEqual((post["method"], post["path"], post["body"], post["headers"]["User-Agent"]),
                             ("POST", "/report.asp", "name=%E4%B8%AD", "U2"))


class SilentModes(unittest.TestCase):
    def test_refuse_answer_accepts_and_stays_silent(self):
        with http_server("--mode", "refuse-answer") as server:
            connections = [socket.create_connection(("127.0.0.1", server.port), timeout=0.3) for _ in range(3)]
            for s in connections:
                s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
                with self.assertRaises(TimeoutError):
                    s.recv(1)
                s.close()

    def test_no_accept_lets_a_connect_time_out(self):
        with http_server("--mode", "no-accept") as server:
            for _ in range(2):
                with self.assertRaises(TimeoutError):
                    socket.create_connection(("127.0.0.1", server.port), timeout=0.5).close()


class Lifecycle(unittest.TestCase):
    def assert_stops(self, server, stop, within=5):
        start = time.monotonic()
        stop()
        server.process.wait(within + 5)
        self.assertLess(time.monotonic() - start, within)
        self.assertEqual(server.process.returncode, 0)
        self.assertFalse(os.path.exists(server.port_file), "the port file is removed on exit")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", server.port), timeout=1).close()

    def test_every_server_stops_by_each_of_its_ways(self):
        cases = [
            ("http /__stop", ("update_server.py",), lambda s: urllib.request.urlopen(s.url("/__stop")).read()),
            ("http stop file", ("update_server.py",), lambda s: open(s.stop_file, "w").close()),
            ("http lifetime", ("update_server.py", "--lifetime", "1"), lambda s: None),
            ("http SIGTERM", ("update_server.py",), lambda s: s.process.send_signal(signal.SIGTERM)),
            ("refuse-answer stop file", ("update_server.py", "--mode", "refuse-answer"),
             lambda s: open(s.stop_file, "w").close()),
            ("no-accept lifetime", ("update_server.py", "--mode", "no-accept", "--lifetime", "1"), lambda s: None),
            ("ftp stop file", ("ftp_server.py", "--anonymous"), lambda s: open(s.stop_file, "w").close()),
            ("demo stop file", ("demo_platform.py",), lambda s: open(s.stop_file, "w").close()),
            ("demo SIGTERM", ("demo_platform.py",), lambda s: s.process.send_signal(signal.SIGTERM)),
            ("ftp lifetime", ("ftp_server.py", "--anonymous", "--lifetime", "1"), lambda s: None),
            ("ftp SIGTERM", ("ftp_server.py", "--anonymous"), lambda s: s.process.send_signal(signal.SIGTERM)),
        ]
        for name, (script, *args), stop in cases:
            with self.subTest(name), Server(script, *args) as server:
                self.assert_stops(server, lambda: stop(server))

    def test_exit_with_parent(self):
        # A shell starts the server and exits at once: the server notices it was orphaned.
        with tempfile.TemporaryDirectory() as folder:
            port_file = os.path.join(folder, "port")
            script = os.path.join(HERE, "update_server.py")
            subprocess.run(["/bin/sh", "-c", '"$0" "$1" --port-file "$2" --exit-with-parent --root "$3" '
                            '--output "$3/out" & while [ ! -e "$2" ]; do sleep 0.05; done',
                            sys.executable, script, port_file, folder], check=True, timeout=20)
            deadline = time.monotonic() + 5
            while os.path.exists(port_file) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertFalse(os.path.exists(port_file))

    def test_a_start_failure_is_reported_in_the_output_and_a_failed_file(self):
        with tempfile.TemporaryDirectory() as folder:
            port_file = os.path.join(folder, "port")
            output = os.path.join(folder, "out")
            result = subprocess.run([sys.executable, os.path.join(HERE, "ftp_server.py"), "--port-file", port_file,
                                     "--output", output], timeout=20)
            self.assertNotEqual(result.returncode, 0)
            self.assertTrue(os.path.exists(port_file + ".failed"))
            self.assertFalse(os.path.exists(port_file))
            with open(output) as f:
                self.assertIn("--anonymous", f.read())


class Ftp(unittest.TestCase):
    def test_logins_and_transfers_in_passive_and_active_mode(self):
        with Server("ftp_server.py", "--user", "teacher", "--password", "pw", "--anonymous") as server:
            server.write("sub/update.ini", b"[update]\r\n")
            server.write("big.bin", os.urandom(300000))
            cases = [("teacher", "pw", True), ("anonymous", "x@y", True), ("anonymous", "x@y", False)]
            for user, password, passive in cases:
                with self.subTest(user=user, passive=passive):
                    ftp = ftplib.FTP()
                    ftp.connect("127.0.0.1", server.port, timeout=10)
                    ftp.login(user, password)
                    ftp.set_pasv(passive)
                    ftp.cwd("sub")
                    self.assertEqual(ftp.nlst(), ["update.ini"])
                    chunks = []
                    ftp.retrbinary("RETR update.ini", chunks.append)
                    self.assertEqual(b"".join(chunks), b"[update]\r\n")
                    chunks.clear()
                    ftp.retrbinary("RETR /big.bin", chunks.append)
                    self.assertEqual(len(b"".join(chunks)), 300000)
                    self.assertEqual(ftp.size("/big.bin"), 300000)
                    with self.assertRaises(ftplib.error_perm):
                        ftp.retrbinary("RETR missing.bin", chunks.append)
                    with self.assertRaises(ftplib.error_perm):
                        ftp.storbinary("STOR new.bin", io.BytesIO(b"x"))
                    ftp.quit()
            log = server.requests()
            self.assertEqual(log[0], {"method": "USER", "path": "teacher"})
            self.assertIn({"method": "CWD", "path": "sub"}, log)
            self.assertTrue(any(r["method"] == "PORT" for r in log), "active mode was used")

    def test_refused_logins(self):
        cases = [
            ("wrong password", ("--user", "teacher", "--password", "pw"), "teacher", "nope"),
            ("unknown user", ("--user", "teacher", "--password", "pw"), "pupil", "pw"),
            ("anonymous not allowed", ("--user", "teacher", "--password", "pw"), "anonymous", "x@y"),
        ]
        for name, args, user, password in cases:
            with self.subTest(name), Server("ftp_server.py", *args) as server:
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", server.port, timeout=10)
                with self.assertRaisesRegex(ftplib.error_perm, "^530"):
                    ftp.login(user, password)
                ftp.close()


def page_name(text):
    found = re.search(r'window\.LF_PAGE = "([^"]*)"', text)
    return found.group(1) if found else None


class DemoPlatform(unittest.TestCase):
    def poll(self, server, page):
        status, headers, body = request(server, "/command?page=" + page)
        self.assertEqual((status, headers["Content-Type"]), (200, "application/json; charset=utf-8"))
        return json.loads(body)

    def test_pages_are_utf8_and_carry_their_names(self):
        with Server("demo_platform.py") as server:
            own, foreign = "127.0.0.1:%d" % server.port, "localhost:%d" % server.port
            cases = [
                ("/site/login", own, 200, "login", ['<title>岚峰教学云平台 - 登录</title>',
                                                    '<iframe id="loginframe" src="/site/loginframe"']),
                ("/site/loginframe", own, 200, "login-frame",
                 ['<form id="loginform" method="POST" action="/site/dologin">', 'name="username"',
                  'name="password"', 'value="techer" checked', 'value="student"', 'value="登录"']),
                ("/home/techer/default", own, 200, "home",
                 ['<title>教师首页</title>', 'id="popup800" href="/popup/first" target="_blank" fwidth="800" '
                  'fheight="600"', '<a id="popupplain" href="/popup/plain" target="_blank">',
                  '<a id="signout" href="/site/login">退出登录</a>',
                  '<iframe id="platformcourse" src="/course"',
                  '<iframe id="foreigncourse" src="http://%s/course"' % foreign]),
                ("/home/student/default", own, 200, "home", ['<title>教师首页</title>']),
                ("/course", own, 200, "course", ['id="createlft"']),
                ("/course", foreign, 200, "course-foreign", ['id="createlft"']),
                ("/popup/first", own, 200, "popup-first",
                 ['<title>课程窗口一</title>',
                  '<a id="inner" href="/popup/second" target="_blank" fwidth="800" fheight="600">']),
                ("/popup/second", own, 200, "popup-second", []),
                ("/popup/plain", own, 200, "popup-plain", []),
                ("/home/student/welcome", own, 200, "signed-in-frame", ["登录成功"]),
                ("/site/nothing", own, 404, "not-found", []),
            ]
            for path, host, status, name, parts in cases:
                with self.subTest(path=path, host=host):
                    got_status, headers, body = request(server, path, headers={"Host": host})
                    text = body.decode("utf-8")
                    self.assertEqual(got_status, status)
                    self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
                    self.assertIn('<meta charset="utf-8">', text)
                    self.assertLess(text.index('window.LF_PAGE'), text.index('src="/static/demo.js"'))
                    self.assertEqual(page_name(text), name)
                    for part in parts:
                        self.assertIn(part, text)
            title = re.search("<title>(.*)</title>", request(server, "/popup/second")[2].decode()).group(1)
            self.assertGreater(len(title), 50)
            status, headers, body = request(server, "/static/demo.js")
            self.assertEqual((status, headers["Content-Type"]), (200, "application/javascript; charset=utf-8"))
            self.assertIn(b"/command?page=", body)

    def test_sign_in_sends_each_role_to_its_welcome_page(self):
        with Server("demo_platform.py") as server:
            for form, welcome in [("username=teacher01&password=demo&role=techer", "/home/techer/welcome"),
                                  ("username=s1&password=demo&role=student", "/home/student/welcome"),
                                  ("username=x&password=y", "/home/techer/welcome")]:
                with self.subTest(form=form):
                    status, headers, _ = request(server, "/site/dologin", "POST", body=form.encode(),
                                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
                    self.assertEqual((status, headers["Location"]), (303, welcome))
                    self.assertEqual(server.requests()[-1]["body"], form)

    def test_a_command_goes_once_to_the_first_poll_of_its_page(self):
        with Server("demo_platform.py") as server:
            self.assertEqual(self.poll(server, "home"), [], "no commands file yet")
            first = {"seq": 1, "page": "home", "do": "click", "target": "popup800"}
            server.rules([first])
            self.assertEqual(self.poll(server, "course"), [])
            self.assertEqual(self.poll(server, "home"), [first])
            self.assertEqual(self.poll(server, "home"), [])
            # The test appends and rewrites the whole file; what was handed out stays handed out.
            second = {"seq": 2, "page": "course-foreign", "do": "createlft", "args": ["a", 1, None]}
            third = {"seq": 3, "page": "home", "do": "report"}
            server.rules([third, first, second])
            self.assertEqual(self.poll(server, "course-foreign"), [second])
            self.assertEqual(self.poll(server, "home"), [third])
            polls = [r["query"] for r in server.requests() if r["path"] == "/command"]
            self.assertEqual(polls, ["page=home", "page=course-foreign", "page=home"],
                             "only the polls that received commands are logged")

    def test_a_half_written_or_odd_commands_file_means_no_commands(self):
        with Server("demo_platform.py") as server:
            command = {"seq": 1, "page": "home", "do": "report"}
            for content in ['[{"seq": 1, "page": "ho', '{"seq": 1}', '', '[1, "x", {"do": "report"}]']:
                with self.subTest(content=content):
                    with open(server.rules_file, "w") as f:
                        f.write(content)
                    self.assertEqual(self.poll(server, "home"), [])
            server.rules([command])
            self.assertEqual(self.poll(server, "home"), [command])

    def test_a_report_is_answered_204_and_logged_with_its_body(self):
        with Server("demo_platform.py") as server:
            report = json.dumps({"event": "load", "page": "home", "title": "教师首页"}, ensure_ascii=False)
            status, _, body = request(server, "/report", "POST", body=report.encode(),
                                      headers={"Host": "localhost:%d" % server.port})
            self.assertEqual((status, body), (204, b""))
            logged = server.requests()[-1]
            self.assertEqual((logged["method"], logged["path"], json.loads(logged["body"])),
                             ("POST", "/report", json.loads(report)))
            self.assertEqual(logged["headers"]["Host"], "localhost:%d" % server.port)


if __name__ == "__main__":
    unittest.main(verbosity=2)
