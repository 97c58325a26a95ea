#!/usr/bin/env bash
# The Linux client on the demo platform: the demo platform's pages served on 127.0.0.1,
# LFeduApp pointed at them through its settings file, a stand-in whiteboard program on
# the PATH that shows the course it was handed.
#
# On a desktop (DISPLAY set) the client opens there for you to use: sign in (any name),
# open the course windows, hand a course to the whiteboard, sign out; close the login
# window to end. Otherwise it runs on a virtual screen, the demo drives the pages and
# photographs every step into build/demo-linux/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/lib.sh

step "build the Linux client"
cmake --preset native >/dev/null
cmake --build build/native --target LFeduApp

demo=$root/build/demo-linux
rm -rf "$demo"
mkdir -p "$demo/config/lfeduConfig" "$demo/runtime" "$demo/bin" "$demo/screenshots"
chmod 700 "$demo/runtime"

/usr/bin/python3 tests/servers/demo_platform.py --port 0 --port-file "$demo/port" --lifetime 3600 \
  --commands "$demo/commands.json" --log "$demo/requests.jsonl" >"$demo/server.out" 2>&1 &
server=$!
client=
trap 'kill $server ${client:-} 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/port" ] && break; sleep 0.1; done
webroot=127.0.0.1:$(cat "$demo/port")
echo "the demo platform: http://$webroot/site/login"

# The settings file as users hold it (GBK, CRLF) names the platform.
printf '[SYSTEM]\r\nwebroot=%s\r\n' "$webroot" > "$demo/config/lfeduConfig/sysparams.ini"
# The whiteboard stand-in records the course text it receives as its one argument.
cat > "$demo/bin/VelaBoardPro" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >> "$demo/whiteboard.txt"
EOF
chmod +x "$demo/bin/VelaBoardPro"

export HOME=$demo XDG_CONFIG_HOME=$demo/config XDG_RUNTIME_DIR=$demo/runtime XDG_CACHE_HOME=$demo/cache \
  XDG_DATA_HOME=$demo/data PATH=$demo/bin:$PATH LANG=zh_CN.UTF-8 ASAN_OPTIONS=detect_leaks=0 NO_AT_BRIDGE=1
export DEMO=$demo

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  step "LFeduApp on your display: sign in, open a course window, close the login window to end"
  build/native/bin/LFeduApp
  exit 0
fi

# The pages take their clicks from the commands file and report what they saw to the
# server, whose log these functions read.
shot() { sleep 1.5; import -window root "$DEMO/screenshots/$1.png"; echo "  screenshot $1.png"; }
sent=0
commands=
send() {  # the page, then the command's fields as JSON
  sent=$((sent + 1))
  commands="${commands:+$commands,}{\"seq\":$sent,\"page\":\"$1\",$2}"
  echo "[$commands]" > "$DEMO/commands.json.tmp" && mv "$DEMO/commands.json.tmp" "$DEMO/commands.json"
}
reported() {  # a report of the page holding the event
  grep -F "\\\"page\\\":\\\"$1\\\"" "$DEMO/requests.jsonl" 2>/dev/null | grep -qF "\\\"event\\\":\\\"$2\\\""
}
wait_for() { for _ in $(seq 150); do reported "$1" "$2" && return 0; sleep 0.2; done; echo "  (no $2 report of $1)"; }
course='"do":"createlft","args":["1024","语文","张老师","第一课.lft","2026-12-16","demo"]'
drive() {
  set -u
  "$ROOT/build/native/bin/LFeduApp" >"$DEMO/client.out" 2>&1 &
  local client=$!
  wait_for login-frame load
  echo "the login window"; shot 1-login
  send login-frame '"do":"submit"'
  wait_for home load
  echo "signed in through the frame: the main window"; shot 2-home
  send home '"do":"click","target":"popup800"'
  wait_for popup-first load
  echo "a course window of the size its link declares (800 x 600)"; shot 3-popup
  send popup-first '"do":"click","target":"inner"'
  wait_for popup-second load
  echo "a new window from inside it: the same window, 810 x 630"; shot 4-popup-inner
  send course "$course"
  wait_for course createlft-settled
  send course-foreign "$course"
  wait_for course-foreign createlft-settled
  echo "the whiteboard received: $(cat "$DEMO/whiteboard.txt" 2>/dev/null || echo nothing)"
  send home '"do":"click","target":"signout"'
  sleep 2
  echo "signed out: the windows hidden, a new login window"; shot 5-signed-out
  kill $client 2>/dev/null
  true
}
export ROOT=$root sent commands course

step "LFeduApp on a virtual screen: the demo drives the pages"
# xvfb-run's shell passes no exported functions on: the functions go as text.
xvfb-run -a -s '-screen 0 1280x800x24' bash -c "$(declare -f shot send reported wait_for drive); drive"

step "what the pages saw (their reports to the demo platform)"
/usr/bin/python3 - "$demo/requests.jsonl" <<'EOF'
import json, sys
for line in open(sys.argv[1], encoding="ascii"):
    r = json.loads(line)
    if r["path"] == "/report":
        b = json.loads(r["body"])
        extra = {k: v for k, v in b.items() if k not in ("page", "href", "title", "event")}
        print("  %-16s %-18s %s" % (b.get("page"), b.get("event"), json.dumps(extra, ensure_ascii=False)[:110]))
EOF
echo "screenshots: $demo/screenshots/"
grep -q '1024&&语文&&张老师&&第一课.lft&&2026-12-16&&demo&&' "$demo/whiteboard.txt" ||
  { echo "the whiteboard was not handed the course" >&2; exit 1; }
echo "demo done: signed in, course windows, a course handed to the whiteboard, signed out"
