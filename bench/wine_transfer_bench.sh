#!/usr/bin/env bash
# Under wine64: `updatectl.exe update` fetching a 64 MiB file from the local update server
# beside bench/inet_fetch.exe (WinInet, 64 KiB reads) fetching the same file; medians of 5,
# the ratio, and updatectl.exe's peak memory (the Wine process's maximum resident set).
# Run by hand after `cmake --preset win64 -DLF_BENCH=ON && cmake --build build/win64`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/win64/bin
work=$(mktemp -d /tmp/lf-wine-bench.XXXXXX)
export WINEPREFIX=${WINEPREFIX:-$work/prefix} WINEDEBUG=-all
server=; trap 'kill $server 2>/dev/null || true; /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/srv" "$work/app" "$work/tmp"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -p || true

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1 </dev/null; echo "$(date +%s.%N) - $s" | bc; }

/usr/bin/python3 "$root/tests/servers/update_server.py" --root "$work/srv" --port 0 \
  --port-file "$work/port" --lifetime 3600 >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$work/port")"
head -c $((64 * 1024 * 1024)) /dev/urandom > "$work/srv/big.bin"
printf '[update]\r\nunconditional=1\r\n[files]\r\ncount=1\r\n[file1]\r\nurl=%s/big.bin\r\ntargetdir={APP}\r\n' \
  "$base" > "$work/srv/u.inf"
app="Z:${work//\//\\}\\app"
temp="Z:${work//\//\\}\\tmp"
ours=(); theirs=(); small=()
for _ in 1 2 3 4 5; do
  rm -f "$work/app/big.bin"
  ours+=("$(seconds /usr/lib/wine/wine64 "$bin/updatectl.exe" update "$base/u.inf" --app-dir "$app" --temp "$temp")")
  theirs+=("$(seconds /usr/lib/wine/wine64 "$bin/inet_fetch.exe" "$base/big.bin" "$temp\\inet.bin")")
  small+=("$(seconds /usr/lib/wine/wine64 "$bin/inet_fetch.exe" "$base/big.bin" "$temp\\inet.bin" 4096)")
done
cmp -s "$work/app/big.bin" "$work/srv/big.bin" || { echo "download differs" >&2; exit 1; }
a=$(printf '%s\n' "${ours[@]}" | median); b=$(printf '%s\n' "${theirs[@]}" | median)
c=$(printf '%s\n' "${small[@]}" | median)
rss=$(/usr/bin/time -f %M /usr/lib/wine/wine64 "$bin/updatectl.exe" update "$base/u.inf" --app-dir "$app" \
      --temp "$temp" 2>&1 >/dev/null </dev/null | tail -1)
printf '64 MiB under wine64  updatectl.exe %.3f s  inet_fetch.exe %.3f s  ratio %.2f  peak %s KiB\n' \
  "$a" "$b" "$(echo "$a / $b" | bc -l)" "$rss"
# The engine reads in 4 KiB chunks; the same minimal program with 4 KiB reads shows how
# much of the gap is the library's cost per call.
printf 'inet_fetch.exe with 4 KiB reads %.3f s\n' "$c"
