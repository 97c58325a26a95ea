# Shared by scripts/test.sh and scripts/demo.sh.

step() { printf '\n==== %s (at %ds) ====\n' "$*" "$SECONDS"; }

# The release build: 32-bit Windows GUI programs.
build_release() {
  cmake --preset win32 -DLF_WERROR=ON >/dev/null
  cmake --build build/win32
  local exe
  for exe in build/win32/bin/*.exe; do
    if ! file "$exe" | grep -q 'PE32 executable (GUI) Intel 80386'; then
      case $(basename "$exe") in
        updatectl.exe|patcher.exe) file "$exe" | grep -q 'PE32 executable (console) Intel 80386' && continue ;;
      esac
      echo "not a 32-bit Windows program: $(file "$exe")" >&2
      return 1
    fi
  done
  file build/win32/bin/*.exe
}

# Runs a command with a fresh Wine prefix, one persistent wineserver, a Chinese locale
# (ANSI code page 936) and a virtual X screen, all inside one xvfb-run.
run_with_wine() {
  export WINEPREFIX="$root/build/wineprefix"
  # Wine links the user's Documents folder (where the update log and RESTART.INI go) to
  # $HOME: the tests get a home of their own.
  export HOME="$root/build/winehome"
  rm -rf "$HOME" && mkdir -p "$HOME"
  export WINEDEBUG=-all
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
  export LF_SCREENSHOTS="$root/build/screenshots"
  mkdir -p "$LF_SCREENSHOTS"
  xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
    set -u
    rm -rf "$WINEPREFIX"
    timeout 180 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    timeout 60 /usr/lib/wine/wineserver -w
    /usr/lib/wine/wineserver -p
    "$@"; rc=$?
    /usr/lib/wine/wineserver -k 2>/dev/null
    exit $rc' run-with-wine "$@"
}
