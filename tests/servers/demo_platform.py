#!/usr/bin/python3
"""The demo teaching platform: a few pages of a teaching web site for the client's tests
and for showing the client by hand.

The platform is http://127.0.0.1:PORT; the same server reached as http://localhost:PORT is,
to a browser, another origin (the home page frames a course page from there).

  /site/login              sign-in page framing /site/loginframe (the form)
  POST /site/dologin       303 to /home/techer/welcome or /home/student/welcome (by role)
  /home/techer/default     home page (also /home/student/default): course window links,
                           sign-out, a "打开课程" button, a course frame of each origin
  /course                  course page ("course", or "course-foreign" when the Host header
                           is not 127.0.0.1:PORT)
  /popup/first, /popup/second, /popup/plain   pages opened in new windows
  /static/demo.js          the driver script every page includes
  anything else            a 404 page

Every page names itself (window.LF_PAGE) and its script reports what it sees by POSTing
JSON to /report: {"event": ..., "page", "href", "title", ...}, answered 204. Reports reach
the --log file like every request (one JSON line: method, path, query, version, headers,
body, body_length), so a test reads what the pages saw from the "body" of /report lines.

A test drives the pages through the --commands file, a JSON list read again for every
poll and rewritten whole by the test:

  [{"seq": 1, "page": "home", "do": "click", "target": "popup800"},
   {"seq": 2, "page": "course", "do": "createlft", "args": ["a", "b", "c", "d", "e", "f"]}]

Each page asks GET /command?page=NAME every 200 ms and gets, as a JSON list, the commands
for its name that no poll received yet, in seq order; a command goes to one poll only.
A missing or unreadable file means no commands; a poll that receives none is not logged.
What each command does is described in demo.js below.

By hand: demo_platform.py --port 8080 --lifetime 86400 --verbose, then open
http://127.0.0.1:8080/site/login.
"""

import argparse
import html
import json
import os
import sys
import threading
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_common  # noqa: E402

TITLE_SECOND = ("课程窗口二：本窗口用于检查较长的中文标题在窗口标题栏和任务栏中的显示效果，"
                "当标题超过五十个字符时，它应当被完整地保存下来，并在显示时按照窗口宽度正确地截断")

DEFAULT_TEXTS = ["101", "高等数学", "第一章 函数与极限", "teacher01", "2024", "demo"]

STYLE = """
body { margin: 0; font: 15px/1.6 "Noto Sans CJK SC", "WenQuanYi Micro Hei", "Microsoft YaHei",
       sans-serif; color: #1f2a37; background: #f2f5f9; }
header { background: #1d5fa7; color: #fff; padding: 10px 24px; display: flex;
         align-items: center; justify-content: space-between; }
header h1 { font-size: 20px; margin: 0; }
header a { color: #fff; }
main { padding: 16px 24px; }
.card { background: #fff; border: 1px solid #d9e1ea; border-radius: 6px; padding: 12px 16px;
        margin-bottom: 14px; }
.card h2 { font-size: 16px; margin: 0 0 8px; }
a { color: #1d5fa7; }
button, input[type=submit] { background: #1d5fa7; color: #fff; border: 0; border-radius: 4px;
        padding: 6px 18px; font-size: 15px; cursor: pointer; }
button:hover, input[type=submit]:hover { background: #174d88; }
a:focus, button:focus, input:focus { outline: 2px solid #f0a020; outline-offset: 1px; }
label { display: block; margin: 6px 0; }
input[type=text], input[type=password] { padding: 4px 6px; border: 1px solid #b8c4d2;
        border-radius: 4px; width: 14em; }
.texts { display: grid; grid-template-columns: repeat(3, auto); gap: 4px 12px; margin-bottom: 8px; }
.texts input { width: 10em; }
.links a { margin-right: 18px; }
iframe { border: 1px solid #c9d4e1; background: #fff; width: 100%; }
#status, #sizes { color: #4b5b6d; font-size: 13px; min-height: 1.6em; }
.ok { color: #17803d; font-size: 20px; }
"""


def page(name, title, body, heading=None, header_link=""):
    """A whole page: UTF-8, the shared style, its name for the driver script, then the body."""
    return """<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>{style}</style>
<script>window.LF_PAGE = "{name}";</script>
<script src="/static/demo.js"></script>
</head>
<body>
<header><h1>{heading}</h1>{header_link}</header>
<main>
{body}
</main>
</body>
</html>
""".format(title=html.escape(title), style=STYLE, name=name,
           heading=html.escape(heading or title), header_link=header_link, body=body)


def text_inputs(prefix, texts):
    """Six editable texts for CreateLFT, with ids prefix1..prefix6."""
    cells = []
    for i, text in enumerate(texts, 1):
        cells.append('<label>文本{0} <input type="text" id="{1}{0}" value="{2}"></label>'
                     .format(i, prefix, html.escape(text, quote=True)))
    return '<div class="texts">%s</div>' % "".join(cells)


def login_page():
    return page("login", "岚峰教学云平台 - 登录", """
<div class="card">
<h2>欢迎使用岚峰教学云平台</h2>
<p>请在下方输入账号和密码，选择身份后登录。教师可以管理课程，学生可以进入课堂学习。</p>
<iframe id="loginframe" src="/site/loginframe" style="width: 440px; height: 300px"></iframe>
</div>""", heading="岚峰教学云平台")


def login_frame_page():
    body = """
<form id="loginform" method="POST" action="/site/dologin">
<label>用户名 <input type="text" name="username" id="username" autofocus></label>
<label>密　码 <input type="password" name="password" id="password"></label>
<div>身　份
<label style="display: inline"><input type="radio" name="role" value="techer" checked> 教师</label>
<label style="display: inline"><input type="radio" name="role" value="student"> 学生</label>
</div>
<p><input type="submit" id="loginbutton" value="登录"></p>
</form>"""
    return page("login-frame", "登录", body, heading="账号登录")


def welcome_page(role):
    home = "/home/%s/default" % role
    who = "教师" if role == "techer" else "学生"
    return page("signed-in-frame", "登录成功", """
<p class="ok">登录成功</p>
<p>您已作为{who}登录。</p>
<p><a id="enter" href="{home}" target="_top">进入首页</a></p>""".format(who=who, home=home))


def home_page(port):
    body = """
<div class="card">
<h2>课程窗口</h2>
<p class="links">
<a id="popup800" href="/popup/first" target="_blank" fwidth="800" fheight="600">打开课程窗口 800×600</a>
<a id="popupplain" href="/popup/plain" target="_blank">打开普通窗口</a>
</p>
</div>
<div class="card">
<h2>打开课程</h2>
{texts}
<button type="button" id="createlft" onclick="LF.createLFT(LF.texts('lft', 6))">打开课程</button>
<div id="status"></div>
</div>
<div class="card">
<h2>平台课程</h2>
<iframe id="platformcourse" src="/course" style="height: 270px"></iframe>
</div>
<div class="card">
<h2>合作机构课程（其他来源）</h2>
<iframe id="foreigncourse" src="http://localhost:{port}/course" style="height: 270px"></iframe>
</div>""".format(texts=text_inputs("lft", DEFAULT_TEXTS), port=port)
    return page("home", "教师首页", body, header_link='<a id="signout" href="/site/login">退出登录</a>')


def course_page(foreign, host):
    name = "course-foreign" if foreign else "course"
    origin = "其他来源" if foreign else "平台"
    return page(name, "课程", """
<p>课程页面（{origin}：{host}）</p>
{texts}
<button type="button" id="createlft" onclick="LF.createLFT(LF.texts('text', 6))">打开课程</button>
<div id="status"></div>""".format(origin=origin, host=html.escape(host),
                                 texts=text_inputs("text", DEFAULT_TEXTS)),
        heading="课程：高等数学")


def popup_page(name, title, body, heading=None):
    return page(name, title, heading=heading, body=body + """
<div id="sizes"></div>
<p><button type="button" id="close" onclick="window.close()">关闭窗口</button></p>""")


def popup_first():
    return popup_page("popup-first", "课程窗口一", """
<p>这是从首页打开的课程窗口。</p>
<p><a id="inner" href="/popup/second" target="_blank" fwidth="800" fheight="600">在新窗口中打开课程窗口二</a></p>""")


def popup_second():
    return popup_page("popup-second", TITLE_SECOND, "<p>这是从课程窗口一中打开的窗口，它的标题很长。</p>",
                      heading="课程窗口二")


def popup_plain():
    return popup_page("popup-plain", "普通窗口", "<p>这个窗口打开时没有指定大小。</p>")


def not_found_page():
    return page("not-found", "页面不存在", """
<p>您访问的页面不存在。</p>
<p class="links"><a href="/site/login">登录页</a><a href="/home/techer/default">教师首页</a></p>""")


# The driver script. Plain ES5 and XMLHttpRequest, and no assumption that window.external
# exists: the pages open in an ordinary browser too.
DEMO_JS = r"""// Included by every page of the demo platform after it set window.LF_PAGE.
// report(obj) POSTs {...obj, page, href, title} to /report of the page's own origin.
// Every 200 ms the page asks /command?page=NAME for its commands and runs them:
//   click {target}           element with that id: .click()
//   submit {username, password, role}   fills the sign-in form (teacher01 / demo /
//                            the checked role by default) and submits it
//   navigate {url}           location.href = url
//   report                   reports the load fields again, as event "report"
//   createlft {args}         window.external.CreateLFT(...args), reported as "createlft";
//                            a thenable result is reported again once it settles
//   script {code}            runs the code as a function of `report` in the page's own
//                            script world (tests probe what a page can reach)
// A command that cannot run is reported as {"event": "command-error", "command", "error"}.
(function () {
  "use strict";
  var PAGE = window.LF_PAGE || "unknown";
  var POLL_MS = 200;

  function message(e) {
    if (e !== null && typeof e === "object" && "message" in e) return String(e.message);
    return String(e);
  }

  // A value as JSON can carry it: functions become their text, undefined null.
  function jsonable(v) {
    if (v === undefined) return null;
    if (typeof v === "function") return String(v);
    if (typeof v === "object" && v !== null) {
      try { JSON.stringify(v); return v; } catch (e) { return String(v); }
    }
    return v;
  }

  function send(text) {
    // A beacon still goes out while the page is being closed or left.
    try {
      if (navigator.sendBeacon && navigator.sendBeacon("/report", text)) return;
    } catch (e) { /* fall back to a request */ }
    try {
      var xhr = new XMLHttpRequest();
      xhr.open("POST", "/report", true);
      xhr.setRequestHeader("Content-Type", "text/plain;charset=UTF-8");
      xhr.send(text);
    } catch (e) { /* nowhere to report to */ }
  }

  function report(obj) {
    var out = {}, key;
    for (key in obj) if (Object.prototype.hasOwnProperty.call(obj, key)) out[key] = obj[key];
    out.page = PAGE;
    out.href = location.href;
    out.title = document.title;
    send(JSON.stringify(out));
  }

  function externalFields() {
    var out = {external: "undefined", getLFApp: null, getLFAppType: "missing"};
    var ext;
    try {
      out.external = typeof window.external;
      ext = window.external;
    } catch (e) {
      out.external = "threw: " + message(e);
    }
    if (ext === undefined || ext === null) return out;
    try {
      var value = ext.GetLFApp;
      out.getLFAppType = typeof value;
      out.getLFApp = jsonable(value);
    } catch (e) {
      out.getLFAppType = "threw";
      out.getLFApp = message(e);
    }
    return out;
  }

  function sizeFields() {
    return {outerWidth: window.outerWidth, outerHeight: window.outerHeight,
            innerWidth: window.innerWidth, innerHeight: window.innerHeight};
  }

  var FIELDS = {"home": externalFields, "popup-first": sizeFields,
                "popup-second": sizeFields, "popup-plain": sizeFields};

  function fields(event) {
    var out = FIELDS[PAGE] ? FIELDS[PAGE]() : {};
    out.event = event;
    return out;
  }

  function show(id, text) {
    var element = document.getElementById(id);
    if (element) element.textContent = text;
  }

  function showSizes() {
    var s = sizeFields();
    show("sizes", "窗口外部 " + s.outerWidth + "×" + s.outerHeight +
         "，内部 " + s.innerWidth + "×" + s.innerHeight);
  }

  // Host methods need not be real functions (no .apply): call with the exact argument count.
  function callCreateLFT(a) {
    var ext = window.external;
    switch (a.length) {
      case 0: return ext.CreateLFT();
      case 1: return ext.CreateLFT(a[0]);
      case 2: return ext.CreateLFT(a[0], a[1]);
      case 3: return ext.CreateLFT(a[0], a[1], a[2]);
      case 4: return ext.CreateLFT(a[0], a[1], a[2], a[3]);
      case 5: return ext.CreateLFT(a[0], a[1], a[2], a[3], a[4]);
      case 6: return ext.CreateLFT(a[0], a[1], a[2], a[3], a[4], a[5]);
      case 7: return ext.CreateLFT(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
      case 8: return ext.CreateLFT(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
      default: return ext.CreateLFT.apply(ext, a);
    }
  }

  function createLFT(args) {
    var result, threw = false, error = null, returned = null, thenable = false;
    try {
      result = callCreateLFT(args);
    } catch (e) {
      threw = true;
      error = message(e);
    }
    if (!threw) {
      try {
        thenable = result !== null && (typeof result === "object" || typeof result === "function") &&
                   typeof result.then === "function";
      } catch (e) { thenable = false; }
      returned = thenable ? "promise" : typeof result;
    }
    var event = {event: "createlft", args: args, threw: threw, error: error, returned: returned};
    if (!threw && !thenable) event.value = jsonable(result);
    report(event);
    show("status", threw ? "CreateLFT 出错：" + error : "已调用 CreateLFT，返回 " + returned);
    if (thenable) {
      result.then(function (value) {
        report({event: "createlft-settled", outcome: "resolved", reason: null, value: jsonable(value)});
        show("status", "CreateLFT 已完成");
      }, function (reason) {
        report({event: "createlft-settled", outcome: "rejected", reason: message(reason)});
        show("status", "CreateLFT 被拒绝：" + message(reason));
      });
    }
  }

  function texts(prefix, count) {
    var out = [];
    for (var i = 1; i <= count; i++) {
      var input = document.getElementById(prefix + i);
      out.push(input ? input.value : "");
    }
    return out;
  }

  function element(id) {
    var found = document.getElementById(id);
    if (!found) throw new Error("no element with id " + id);
    return found;
  }

  function submit(command) {
    var form = element("loginform");
    form.elements.username.value = command.username !== undefined ? command.username : "teacher01";
    form.elements.password.value = command.password !== undefined ? command.password : "demo";
    if (command.role !== undefined) {
      var radios = form.querySelectorAll("input[name=role]");
      for (var i = 0; i < radios.length; i++) radios[i].checked = radios[i].value === command.role;
    }
    element("loginbutton").click();
  }

  function run(command) {
    switch (command["do"]) {
      case "click": element(command.target).click(); break;
      case "submit": submit(command); break;
      case "navigate": location.href = command.url; break;
      case "report": report(fields("report")); break;
      case "script": (new Function("report", command.code))(report); break;
      case "createlft":
        createLFT(Object.prototype.toString.call(command.args) === "[object Array]" ? command.args : []);
        break;
      default: throw new Error("unknown command " + command["do"]);
    }
  }

  function poll() {
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () {
      if (xhr.readyState !== 4) return;
      var commands = [];
      if (xhr.status === 200) {
        try { commands = JSON.parse(xhr.responseText); } catch (e) { commands = []; }
      }
      for (var i = 0; i < commands.length; i++) {
        try {
          run(commands[i]);
        } catch (e) {
          report({event: "command-error", command: commands[i], error: message(e)});
        }
      }
      setTimeout(poll, POLL_MS);
    };
    try {
      xhr.open("GET", "/command?page=" + encodeURIComponent(PAGE), true);
      xhr.send();
    } catch (e) {
      setTimeout(poll, POLL_MS);
    }
  }

  window.LF = {report: report, createLFT: createLFT, texts: texts};

  window.addEventListener("resize", showSizes);
  window.addEventListener("load", function () {
    showSizes();
    report(fields("load"));
    setTimeout(poll, POLL_MS);
  });
})();
"""


class Commands:
    """The commands file and which of its commands were handed out already."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.delivered = set()

    def _read(self):
        # The test may be in the middle of writing: anything unreadable means no commands.
        if not self.path:
            return []
        try:
            with open(self.path, encoding="utf-8") as f:
                commands = json.load(f)
        except (OSError, ValueError):
            return []
        if not isinstance(commands, list):
            return []
        return [c for c in commands if isinstance(c, dict) and isinstance(c.get("page"), str)]

    def take(self, page_name):
        """The commands for this page not handed out yet, in seq order; marked as handed out."""
        def seq(command):
            value = command.get("seq")
            return value if isinstance(value, (int, float)) and not isinstance(value, bool) else float("inf")

        with self.lock:
            taken = []
            for command in sorted(self._read(), key=seq):
                # A command is known by its whole content, so a rewritten file with the same
                # entries hands none of them out twice.
                key = json.dumps(command, sort_keys=True)
                if command["page"] == page_name and key not in self.delivered:
                    self.delivered.add(key)
                    taken.append(command)
            return taken


class DemoServer(server_common.LoggingServer):
    def __init__(self, address, args):
        super().__init__(address, DemoHandler, args)
        self.commands = Commands(args.commands)

    @property
    def port(self):
        return self.server_address[1]


class DemoHandler(server_common.LoggingHandler):
    server_version = "lf-demo-platform/1.0"

    def _answer(self):
        path, query = self._target()
        body = self._read_body()

        if self.command == "GET" and path == "/command":
            page_name = urllib.parse.parse_qs(query).get("page", [""])[0]
            commands = self.server.commands.take(page_name)
            if commands:
                self._log(path, query, body)
            self._send(200, json.dumps(commands, ensure_ascii=False).encode("utf-8"),
                       "application/json; charset=utf-8")
            return

        self._log(path, query, body)
        if self.command == "POST" and path == "/report":
            self._send(204, b"", None)
        elif self.command == "POST" and path == "/site/dologin":
            form = urllib.parse.parse_qs(body.decode("utf-8", errors="replace"))
            role = "student" if form.get("role", [""])[0] == "student" else "techer"
            self._send(303, b"", None, {"Location": "/home/%s/welcome" % role})
        elif self.command == "POST":
            self._page(404, not_found_page())
        elif path == "/static/demo.js":
            self._send(200, DEMO_JS.encode("utf-8"), "application/javascript; charset=utf-8")
        else:
            found = self._find_page(path)
            self._page(200, found) if found else self._page(404, not_found_page())

    def _find_page(self, path):
        if path == "/course":
            own = "127.0.0.1:%d" % self.server.port
            host = self.headers.get("Host", "")
            return course_page(host.strip().lower() != own, host)
        pages = {
            "/site/login": login_page,
            "/site/loginframe": login_frame_page,
            "/home/techer/welcome": lambda: welcome_page("techer"),
            "/home/student/welcome": lambda: welcome_page("student"),
            "/home/techer/default": lambda: home_page(self.server.port),
            "/home/student/default": lambda: home_page(self.server.port),
            "/popup/first": popup_first,
            "/popup/second": popup_second,
            "/popup/plain": popup_plain,
        }
        make = pages.get(path)
        return make() if make else None

    def _page(self, code, text):
        self._send(code, text.encode("utf-8"), "text/html; charset=utf-8")

    def _send(self, code, content, content_type, extra=None):
        self.send_response(code)
        if content_type:
            self.send_header("Content-Type", content_type)
        if code != 204:
            self.send_header("Content-Length", str(len(content)))
        # Pages change with the port and the Host; nothing may come from a cache.
        self.send_header("Cache-Control", "no-store")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD" and content:
            self.wfile.write(content)


def main(argv):
    server_common.redirect_output_early(argv)
    parser = argparse.ArgumentParser(description="Demo teaching platform for tests and the demo.")
    server_common.add_common_arguments(parser)
    parser.add_argument("--root", help="accepted like the other servers' and not used")
    parser.add_argument("--commands", help="JSON list of commands for the pages, read for every poll")
    parser.add_argument("--log", help="file that gets one JSON line per request")
    parser.add_argument("--verbose", action="store_true", help="print a line per request")
    args = parser.parse_args(argv[1:])

    server = DemoServer(("127.0.0.1", args.port), args)

    def on_stop():
        # shutdown() waits for serve_forever to return, so it cannot run on the serving thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    watch = server_common.StopWatch(args, on_stop)
    server_common.write_port_file(args.port_file, server.port)
    if args.verbose:
        print("demo platform: http://127.0.0.1:%d/site/login (second origin http://localhost:%d)"
              % (server.port, server.port), flush=True)
    server.serve_forever(poll_interval=server_common.POLL_SECONDS)
    server.server_close()
    if args.verbose:
        print("stopped: %s" % watch.reason, flush=True)
    server_common.finish(args)


if __name__ == "__main__":
    server_common.run(main, sys.argv)
