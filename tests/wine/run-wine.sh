#!/usr/bin/env bash
# Runs one Windows program under wine64 for CTest. Wine's background services keep a pipe
# open after the program ends, so the program writes to a file that is copied out after.
# WINEPREFIX, WINEDEBUG and the locale come from scripts/test.sh; defaults serve a manual run.
set -u
prog=$1; shift
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$prog")/.." && pwd)/wineprefix}
export LANG=${LANG:-zh_CN.UTF-8} LC_ALL=${LC_ALL:-zh_CN.UTF-8}
out=$(mktemp /tmp/lf-wine-out.XXXXXX)
timeout "${LF_WINE_TIMEOUT:-600}" /usr/lib/wine/wine64 "$prog" "$@" >"$out" 2>&1 </dev/null
rc=$?
# Wine prints CRLF line ends; CTest and GoogleTest's discovery want plain lines.
tr -d '\r' <"$out"
rm -f "$out"
exit $rc
