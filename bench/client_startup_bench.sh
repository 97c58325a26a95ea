#!/usr/bin/env bash
# The client's size and start-up under wine64: sizes of the i686 release LFeduApp.exe and
# updater.exe, then the median time from start to the login window shown against a
# minimal one-window program (seven runs each, one persistent wineserver).
#   bench/client_startup_bench.sh [WIN64-BUILD] [I686-BUILD]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
win64=${1:-$here/../build/win64}
i686=${2:-$here/../build/win32}
for exe in LFeduApp updater; do
  f=$i686/bin/$exe.exe
  [ -f "$f" ] && printf '%-14s %9d bytes (%.2f MiB)\n' "$exe.exe" "$(stat -c %s "$f")" \
    "$(echo "$(stat -c %s "$f") / 1048576" | bc -l)"
done
work=$(mktemp -d /tmp/lf-client-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$win64/bin/LFeduApp.exe" "$win64/bin/one_window.exe" "$win64/bin/startup_timer.exe" "$work/"
printf '[Client]\r\nUpdateCheck=0\r\n' >"$work/lfedu-site.ini"
export WINEPREFIX=$work/prefix WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
  cd "'"$work"'"
  timeout 180 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1; timeout 60 /usr/lib/wine/wineserver -w
  /usr/lib/wine/wineserver -p
  run() { for i in 1 2 3 4 5 6 7; do timeout 60 /usr/lib/wine/wine64 startup_timer.exe "$1" "$2" >>"$3" 2>/dev/null </dev/null || true; done; }
  run one_window.exe OneWindow base.txt
  run LFeduApp.exe TFrmLogin client.txt
  /usr/lib/wine/wineserver -k'
median() { tr -d '\r' <"$1" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
base=$(median "$work/base.txt")
client=$(median "$work/client.txt")
echo "one window:    ${base} ms (median of $(wc -l <"$work/base.txt"))"
echo "login window:  ${client} ms (median of $(wc -l <"$work/client.txt"))"
echo "ratio:         $(echo "$client / $base" | bc -l | cut -c1-5)"
