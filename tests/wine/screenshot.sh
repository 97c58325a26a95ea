#!/usr/bin/env bash
# Saves the virtual screen as $LF_SCREENSHOTS/NAME.png (default: build/screenshots).
# Windows tests start it too: Wine runs Linux programs given by their Linux path.
set -eu
name=${1:?usage: screenshot.sh NAME}
dir=${LF_SCREENSHOTS:-$(cd "$(dirname "$0")/../.." && pwd)/build/screenshots}
mkdir -p "$dir"
import -window root "$dir/$name.png"
echo "$dir/$name.png"
