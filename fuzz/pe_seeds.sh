#!/bin/sh
# Writes resource-only PE32 and PE32+ libraries into the folder given: seeds for the
# PE version reader's fuzzer.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

cat > "$work/entry.c" <<'SRC'
int __stdcall DllMainCRTStartup(void* m, unsigned r, void* p) {
  (void)m; (void)r; (void)p;
  return 1;
}
SRC
cat > "$work/version.rc" <<'SRC'
#include <winver.h>
1 VERSIONINFO
 FILEVERSION 2,1,4,0
 PRODUCTVERSION 2,1,4,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080404b0"
    BEGIN
      VALUE "FileVersion", "2.1.4.0"
    END
  END
END
SRC
cat > "$work/mixed.rc" <<'SRC'
#include <winver.h>
LANGUAGE 0x04, 0x02
HELLO PAYLOAD { "a named type" }
7 RCDATA { "data" }
STRINGTABLE { 1, "text" }
NAMED VERSIONINFO
 FILEVERSION 2,2,2,2
BEGIN
END
LANGUAGE 0x09, 0x01
NAMED VERSIONINFO
 FILEVERSION 1,1,1,1
BEGIN
END
SRC

for arch in i686 x86_64; do
  for rc in version mixed; do
    "$arch-w64-mingw32-windres" -O coff -o "$work/$rc.o" "$work/$rc.rc"
    "$arch-w64-mingw32-gcc" -shared -nostdlib -o "$out/$rc-$arch.dll" "$work/entry.c" "$work/$rc.o"
  done
done
