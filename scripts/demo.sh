#!/usr/bin/env bash
# The demo: builds the release programs, publishes a new release of the client on a local
# update server, and lets the engine find it and install it, natively with updatectl.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/lib.sh

step "build the release programs (32-bit Windows)"
build_release

step "build updatectl (Linux)"
cmake --preset native >/dev/null
cmake --build build/native --target updatectl
ctl=build/native/bin/updatectl

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/server/lfeduclient/2.2.0.0" "$demo/app" "$demo/temp"

step "an installed client (version 2.1.0.0) in $demo/app"
cp build/win32/bin/LFeduApp.exe build/win32/bin/updater.exe "$demo/app/"
printf 'help, 2.1\r\n' > "$demo/app/help.txt"
$ctl version "$demo/app/LFeduApp.exe"

step "the maker publishes release 2.2.0.0"
rel=$demo/server/lfeduclient/2.2.0.0
# The new programs: the same build, its version raised to 2.2.0.0 by a rebuild.
cmake --preset win32 -DLF_VERSION=2.2.0.0 -B build/win32-next >/dev/null
cmake --build build/win32-next --target LFeduApp updater >/dev/null
cp build/win32-next/bin/LFeduApp.exe build/win32-next/bin/updater.exe "$rel/"
printf 'help, 2.2: 白板课程打开说明\r\n' > "$rel/help.txt"
$ctl szdd "$rel/help.txt" "$rel/help.tx_" >/dev/null
cp tests/fixtures/skins.cab "$rel/"
$ctl version "$rel/LFeduApp.exe"

python3 - "$demo/server/lfeduclient/update.inf" "$rel" <<'PY'
import hashlib, os, re, sys
inf = """[update]
descr=岚峰教学云客户端 2.2.0.0：修复白板课程打开失败，改进登录稳定性
newversion=2.2.0.0
localversion={APP}\\LFeduApp.exe
[application]
appupdate=1
appname=LFeduApp.exe
appcomps=LFeduApp.exe;updater.exe
[files]
count=4
[file1]
url=BASE/LFeduApp.exe
localversion={APP}\\LFeduApp.exe
newversion=2.2.0.0
targetdir={APP}
descr=岚峰教学云客户端主程序
mandatory=1
[file2]
url=BASE/updater.exe
localversion={APP}\\updater.exe
newversion=2.2.0.0
targetdir={APP}
descr=升级程序
[file3]
url=BASE/help.tx_
compressed=1
descr=帮助文件
[file4]
url=BASE/skins.cab
targetdir={APP}\\skins
compressed=1
descr=界面皮肤
"""
# Each file section carries the SHA-256 of the file it names, as the server serves it.
def digest(match):
    name = match.group(1)
    with open(os.path.join(sys.argv[2], name), "rb") as f:
        return match.group(0) + "\nsha256=" + hashlib.sha256(f.read()).hexdigest()
inf = re.sub(r"url=BASE/(\S+)", digest, inf)
open(sys.argv[1], "wb").write(inf.replace("\n", "\r\n").encode("gbk"))
PY

port_file=$demo/port
/usr/bin/python3 tests/servers/update_server.py --root "$demo/server" --port 0 --port-file "$port_file" \
  --lifetime 300 --log "$demo/requests.jsonl" >"$demo/server.out" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$port_file")/lfeduclient"
sed -i "s#BASE#$base/2.2.0.0#" "$demo/server/lfeduclient/update.inf"

step "the maker signs the control file (the demo key, which these programs carry)"
$ctl sign "$demo/server/lfeduclient/update.inf" --key tests/fixtures/keys/demo-update-key.TEST-ONLY-PRIVATE
cat "$demo/server/lfeduclient/update.inf.sig"

step "what the engine reads from the published control file"
$ctl inf "$demo/server/lfeduclient/update.inf" --app-dir "$root/$demo/app" | head -20
echo "..."

step "updatectl check $base/update.inf"
$ctl check "$base/update.inf" --app-dir "$root/$demo/app" || true

step "updatectl update $base/update.inf (answers yes, shows the restart instead of running it)"
(cd "$demo/app" && "$root/$ctl" update "$base/update.inf" --app-dir "$root/$demo/app" \
  --no-restart --log "$root/$demo/UPDATE.LOG") || true

step "the client's folder after the update"
find "$demo/app" -type f | sort
echo "help.txt now reads: $(cat "$demo/app/help.txt")"
echo "The client's own programs wait in the temp folder for the restart helper, which"
echo "replaces them after the updater has ended (Windows only)."

step "the update log ($demo/UPDATE.LOG, GBK)"
iconv -f GBK -t UTF-8 "$demo/UPDATE.LOG" | tail -8
