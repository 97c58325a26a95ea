#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: packages already present are skipped, apt-get update runs at most once.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config                     # native build
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix  # Windows builds (x86_64 for tests, i686 release)
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686    # windres, objdump for the Windows builds
  mingw-w64-tools libwine-dev                          # widl and the IDL files it imports
  wine wine64                                          # runs the x86_64 Windows tests
  xvfb xauth imagemagick fonts-wqy-microhei locales    # a virtual screen, screenshots, Chinese texts
  xdotool                                              # the pointer and keyboard in GUI tests
  libcurl4-openssl-dev libmspack-dev libssl-dev        # native backend: transfers, cabinets, SZDD, signatures
  libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev        # the Linux client; X11 for its end-to-end tests
  googletest                                           # GoogleTest sources, built natively and with MinGW
  gcab mscompress cabextract                           # test fixtures: cabinets, SZDD files
  python3 python3-pyftpdlib                            # local update and FTP servers for tests
  clang file time curl bc                              # fuzzing, checks of the outputs, benchmarks
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Windows' ANSI code page follows the locale under Wine: zh_CN.UTF-8 gives code page 936.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
echo "setup: all packages present"
