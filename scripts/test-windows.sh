#!/usr/bin/env bash
# Cross-builds everything that needs no Qt for 32-bit and 64-bit Windows with MinGW (platform,
# settings, log, reader binding and sequences, the simulated board as CR95HF.dll with
# cr95hf-sim.exe, the 32-bit bridge) and runs the tests through Wine.
# Usage: scripts/test-windows.sh   (as root, or a user with sudo)
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386
          libgtest-dev)
# wine32 is an i386 package; apt-get update follows, since wine32 is then missing.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
. scripts/packages.sh
install_missing "${packages[@]}"

# The 32-bit build first: the 64-bit one takes its bridge and its CR95HF.dll.
for arch in i686 x86_64; do
    cmake --preset "mingw-$arch" >/dev/null
    cmake --build --preset "mingw-$arch"
done

# Wine in a private prefix; no display needed. The first run creates the prefix (about 15 s).
export WINEPREFIX="$PWD/build-mingw-x86_64/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# A cold server keeps CTest waiting on Wine's services: start a persistent one and warm it.
if [ ! -d "$WINEPREFIX" ]; then
    "$wine64" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
"$wine64" cmd /c exit </dev/null >/dev/null 2>&1

status=0
for arch in i686 x86_64; do
    echo "== Windows $arch"
    ctest --preset "mingw-$arch" </dev/null || status=1
done
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "Note: this machine cannot run 32-bit programs (a kernel without 32-bit support), so the"
    echo "32-bit tests were built but not run, and the 64-bit tool's calls through the real 32-bit"
    echo "bridge were skipped; the bridge was tested with its 64-bit build instead."
fi
exit $status
