#!/usr/bin/env bash
# The demo: builds the Windows programs and shows what runs today.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/lib.sh

step "build the release programs (32-bit Windows)"
build_release

step "build updatectl natively"
cmake --preset native >/dev/null
cmake --build build/native --target updatectl

step "what the demo shows"
cat <<'TXT'
The release programs above are 32-bit Windows GUI programs with version resources.
As the engine, the updater and the client are built up, this demo grows into the
end-to-end run: a local update server publishes a new release, the updater fetches it
under Wine, the restart helper replaces the client's files and the client starts again.
TXT
