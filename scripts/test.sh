#!/usr/bin/env bash
# Runs every test: native (with AddressSanitizer and UBSan) and the Windows tests under
# wine64 inside one virtual screen. Installs what it needs first. Ends with CTest's summaries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
source scripts/lib.sh

step "build native (sanitizers)"
cmake --preset native -DLF_SANITIZE=ON -DLF_WERROR=ON >/dev/null
cmake --build build/native
step "build win64 (tests under wine64)"
cmake --preset win64 -DLF_WERROR=ON >/dev/null
cmake --build build/win64
step "build win32 (release)"
build_release

mkdir -p build/logs
status=0
step "native tests"
ctest --test-dir build/native --output-on-failure -j2 2>&1 | tee build/logs/ctest-native.log || status=1

step "Windows tests under wine64"
run_with_wine ctest --test-dir build/win64 --output-on-failure 2>&1 | tee build/logs/ctest-win64.log || status=1

step "summary"
for t in native win64; do
  echo "$t:"
  grep -E 'tests passed|tests failed|Total Test time' "build/logs/ctest-$t.log" || { echo "  no result"; status=1; }
done
exit $status
