#!/usr/bin/env bash
# The demo: a client folder with version 1.0 installed, release 1.1 published and signed
# on a local update server, and updater.exe (under Wine) taking the client through the
# whole update: the wizard's pages, the download, the restart helper replacing the
# running program's files and starting the new client.
#
# On a desktop (DISPLAY set) the wizard opens there for you to click through; otherwise it
# runs on a virtual screen with AutoRun and the demo photographs it as it goes.
#
# Then the Linux client opens on the demo platform (scripts/demo_linux_client.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/lib.sh

step "build the release programs (32-bit Windows, what users install)"
build_release

step "build the programs that run here (x86_64 Windows for Wine, updatectl for Linux)"
cmake --preset win64 >/dev/null
cmake --build build/win64 --target updater restarter testapp_v1 testapp_v2
cmake --preset native >/dev/null
cmake --build build/native --target updatectl
ctl=build/native/bin/updatectl
win=build/win64/bin

demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo/app" "$demo/server/lfeduclient" "$demo/screenshots"
app=$demo/app
site=$demo/server/lfeduclient

step "the installed client: version 1.0 in $app"
# The demo client is a small stand-in program: it records every start in started.log.
cp "$win/testapp_v1.exe" "$app/LFeduApp.exe"
cp "$win/updater.exe" "$app/"
printf 'help 1.0\r\n' > "$app/help.txt"
echo "LFeduApp.exe: $($ctl version "$app/LFeduApp.exe")"

step "the maker publishes release 1.1 and signs it"
cp "$win/testapp_v2.exe" "$site/LFeduApp.exe"
printf 'help 1.1: 白板课程打开说明\r\n' | iconv -f UTF-8 -t GBK > "$site/help.txt"
printf '岚峰教学云客户端 1.1\r\n- 白板课程打开更快\r\n- 登录更稳定\r\n' | iconv -f UTF-8 -t GBK > "$site/whatsnew.txt"

/usr/bin/python3 tests/servers/update_server.py --root "$demo/server" --port 0 --port-file "$demo/port" \
  --lifetime 900 --log "$demo/requests.jsonl" >"$demo/server.out" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$demo/port")/lfeduclient"

sha() { sha256sum "$1" | cut -d' ' -f1; }
{
  printf '[update]\ndescr=岚峰教学云客户端 1.1：白板课程打开更快，登录更稳定\nnewversion=1.1.0.0\n'
  printf 'localversion={APP}\\LFeduApp.exe\n'
  printf '[whatsnew]\nfile=%s/whatsnew.txt\nsha256=%s\n' "$base" "$(sha "$site/whatsnew.txt")"
  printf '[application]\nappupdate=1\nappname=LFeduApp.exe\nappparam=--after-update\n'
  printf 'appcomps=LFeduApp.exe\nsilentrestart=1\n'
  printf '[files]\ncount=2\n'
  printf '[file1]\nurl=%s/LFeduApp.exe\nlocalversion={APP}\\LFeduApp.exe\nnewversion=1.1.0.0\n' "$base"
  printf 'targetdir={APP}\ndescr=客户端主程序\nmandatory=1\nfilesize=%s\nsha256=%s\n' \
    "$(stat -c %s "$site/LFeduApp.exe")" "$(sha "$site/LFeduApp.exe")"
  printf '[file2]\nurl=%s/help.txt\ntargetdir={APP}\ndescr=帮助文件\nfilesize=%s\nsha256=%s\n' \
    "$base" "$(stat -c %s "$site/help.txt")" "$(sha "$site/help.txt")"
} | sed 's/$/\r/' | iconv -f UTF-8 -t GBK > "$site/update.inf"
$ctl sign "$site/update.inf" --key tests/fixtures/keys/demo-update-key.TEST-ONLY-PRIVATE
$ctl verify "$site/update.inf" --public tests/fixtures/keys/demo-update-key.pub
echo "published at $base/update.inf"

# The site file beside the programs points them at this server.
interactive=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then interactive=1; fi
{
  printf '[Update]\r\nURL=%s/update.inf\r\n' "$base"
  [ $interactive = 1 ] || printf 'AutoRun=1\r\n'
} > "$app/lfedu-site.ini"

# Wine links the user's Documents folder (where the update log goes) to $HOME: a home of
# the demo's own keeps it out of yours.
mkdir -p "$demo/home"
export HOME=$demo/home WINEPREFIX=$demo/wineprefix WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export DEMO_APP=$app DEMO_SHOTS=$demo/screenshots DEMO_WIN=$root/$win
run_updater='
  set -u
  timeout 180 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  timeout 60 /usr/lib/wine/wineserver -w
  /usr/lib/wine/wineserver -p
  shots=""
  if [ "${DEMO_PHOTOGRAPH:-0}" = 1 ]; then
    ( n=0; while :; do n=$((n + 1)); import -window root "$DEMO_SHOTS/$(printf %02d $n).png" 2>/dev/null; sleep 0.7; done ) &
    shots=$!
  fi
  cd "$DEMO_APP" && /usr/lib/wine/wine64 updater.exe >/dev/null 2>&1
  echo "updater.exe ended (exit code $?)"
  # The restart helper replaces the client and starts it after the updater has ended.
  for _ in $(seq 120); do [ -s "$DEMO_APP/started.log" ] && break; sleep 0.5; done
  sleep 1
  [ -n "$shots" ] && kill $shots 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null
  true'
rm -rf "$WINEPREFIX"
if [ $interactive = 1 ]; then
  step "updater.exe on your display: click through the wizard"
  bash -c "$run_updater"
else
  step "updater.exe on a virtual screen, AutoRun: it goes through its pages by itself"
  DEMO_PHOTOGRAPH=1 xvfb-run -a -s '-screen 0 1024x640x24' bash -c "$run_updater"
fi

step "after the update"
echo "LFeduApp.exe: $($ctl version "$app/LFeduApp.exe")"
echo "help.txt: $(iconv -f GBK -t UTF-8 "$app/help.txt")"
echo "the client was started again: $(cat "$app/started.log" 2>/dev/null || echo 'no')"
log=$demo/home/UPDATE.LOG
if [ -f "$log" ]; then
  step "the update log ($log, GBK), last lines"
  iconv -f GBK -t UTF-8 "$log" | tail -14
fi
if [ $interactive = 0 ]; then
  step "screenshots"
  # Keep the pictures with the wizard on them (before and after it the screen is empty).
  for png in "$demo/screenshots"/*.png; do
    [ "$(convert "$png" -format '%[fx:mean]' info:)" = 0 ] && rm -f "$png"
  done
  echo "$(ls "$demo/screenshots" | wc -l) pictures of the wizard as it ran: $demo/screenshots/"
fi
[ "$($ctl version "$app/LFeduApp.exe")" = "1.1.0.0" ] || { echo "the update did not arrive" >&2; exit 1; }
echo "demo done: the client went from 1.0.0.0 to 1.1.0.0"

bash scripts/demo_linux_client.sh
