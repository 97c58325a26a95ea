#!/usr/bin/env bash
# Whole-update transfer and cabinet extraction against the reference tools:
#  - `updatectl update` fetching one file of 64 and 256 MiB from the local update server
#    beside `curl -o` of the same file (median of 5 runs, and the ratio), with the peak
#    memory of updatectl;
#  - ExtractCabinet of a 100 MiB cabinet (bench/cabinet_bench) beside `cabextract`.
# Run by hand after `cmake --preset bench && cmake --build build/bench`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ctl=${UPDATECTL:-$root/build/bench/bin/updatectl}
work=$(mktemp -d /tmp/lf-transfer-bench.XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/srv" "$work/app" "$work/tmp"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc; }

/usr/bin/python3 "$root/tests/servers/update_server.py" --root "$work/srv" --port 0 \
  --port-file "$work/port" --lifetime 3600 >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$work/port")"

for mib in 64 256; do
  head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/srv/big$mib.bin"
  printf '[update]\r\nunconditional=1\r\n[files]\r\ncount=1\r\n[file1]\r\nurl=%s/big%s.bin\r\ntargetdir={APP}\r\n' \
    "$base" "$mib" > "$work/srv/u$mib.inf"
  ours=(); theirs=()
  for _ in 1 2 3 4 5; do
    rm -f "$work/app/big$mib.bin"
    ours+=("$(seconds "$ctl" update "$base/u$mib.inf" --app-dir "$work/app" --temp "$work/tmp")")
    theirs+=("$(seconds curl -s -o "$work/tmp/curl.bin" "$base/big$mib.bin")")
  done
  cmp -s "$work/app/big$mib.bin" "$work/srv/big$mib.bin" || { echo "download differs" >&2; exit 1; }
  a=$(printf '%s\n' "${ours[@]}" | median); b=$(printf '%s\n' "${theirs[@]}" | median)
  rss=$(/usr/bin/time -f %M "$ctl" update "$base/u$mib.inf" --app-dir "$work/app" --temp "$work/tmp" \
        2>&1 >/dev/null | tail -1)
  printf '%4s MiB  updatectl %.3f s  curl %.3f s  ratio %.2f  peak %s KiB\n' "$mib" "$a" "$b" \
    "$(echo "$a / $b" | bc -l)" "$rss"
done

# A 100 MiB cabinet of incompressible data (stored, as gcab writes without -z).
mkdir -p "$work/cab"
head -c $((100 * 1024 * 1024)) /dev/urandom > "$work/cab/payload.bin"
(cd "$work/cab" && gcab -c "$work/srv/big.cab" payload.bin)
ours=(); theirs=()
for _ in 1 2 3 4 5; do
  rm -rf "$work/x" "$work/y"; mkdir -p "$work/x" "$work/y"
  ours+=("$("$root/build/bench/bin/cabinet_bench" "$work/srv/big.cab" "$work/y")")
  theirs+=("$(seconds cabextract -q -d "$work/x" "$work/srv/big.cab")")
done
cmp -s "$work/y/payload.bin" "$work/cab/payload.bin" || { echo "extraction differs" >&2; exit 1; }
a=$(printf '%s\n' "${ours[@]}" | median); b=$(printf '%s\n' "${theirs[@]}" | median)
printf 'cabinet 100 MiB  ExtractCabinet %.3f s  cabextract %.3f s  ratio %.2f\n' "$a" "$b" \
  "$(echo "$a / $b" | bc -l)"
