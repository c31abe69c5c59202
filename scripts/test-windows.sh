#!/usr/bin/env bash
# Cross-builds everything that needs no Qt for 32-bit and 64-bit Windows with MinGW (platform,
# settings, log, reader binding and sequences, the simulated board as CR95HF.dll with
# cr95hf-sim.exe, the 32-bit bridge) and runs the tests through Wine. Then builds the window and
# the command line against the static Qt of scripts/qt-mingw.sh (built on the first run, 25-60
# minutes, then taken from its cache folder), packs the zip (scripts/build-windows.sh) and runs
# under Wine on a private X server: the window's Qt Test suites, the record store and its outages
# on a private PostgreSQL server over TLS, the command line from the zip against the simulated
# board (and that server), and the window from the zip end to end, printing through Wine to
# a private CUPS daemon whose default queue lists the label's paper. Last, the MSI: install,
# a write, an upgrade and an uninstall under Wine (tests/windows/wine_msi_test.sh).
# Usage: scripts/test-windows.sh [--no-qt]   (as root: the CUPS fixture runs cupsd)
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

with_qt=1
[ "${1:-}" = --no-qt ] && with_qt=0

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386
          libgtest-dev)
if ((with_qt)); then
    packages+=(qt6-base-dev qt6-base-dev-tools zip unzip xvfb xdotool imagemagick x11-utils
               cups cups-bsd cups-client printer-driver-cups-pdf poppler-utils ghostscript
               fonts-liberation dmtx-utils wixl msitools openssl)
fi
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
# No debugger: a program that crashes ends at once with its failure, not at the test's time-out.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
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
((with_qt)) || exit $status
"$wineserver" -k 2>/dev/null || true

# --- The window and the command line: build, zip, and the tests on a private X server. ------
echo "== Windows x86_64 with Qt"
scripts/build-windows.sh
CW_QT_MINGW_PREFIX=$(scripts/qt-mingw.sh --prefix)
export CW_QT_MINGW_PREFIX
cmake --build --preset mingw-x86_64-qt
version=$(sed -n 's/^project(CurrentWriter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
unpacked=$PWD/build-windows/unpacked
rm -rf "$unpacked"
unzip -q "build-windows/currentwriter-$version-windows-x86_64.zip" -d "$unpacked"

export WINEPREFIX="$PWD/build-windows/wineprefix"
scratch=$(mktemp -d)
cups_dir=$PWD/build-windows/cups
pg_cli_dir=$PWD/build-windows/pg-cli
xvfb_pid=
stop_all() {
    "$wineserver" -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    tests/support/cups-stop.sh "$cups_dir" >/dev/null 2>&1 || true
    tests/support/pg-stop.sh "$pg_cli_dir" >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap stop_all EXIT
for n in $(seq 81 89); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.out" 2>&1 &
    xvfb_pid=$!
    sleep 1
    if kill -0 "$xvfb_pid" 2>/dev/null; then
        export DISPLAY=:$n
        break
    fi
    xvfb_pid=
done
[ -n "$xvfb_pid" ] || { echo "no private X server could be started on :81 to :89" >&2; exit 1; }
export XDG_RUNTIME_DIR=$scratch/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"

if [ ! -d "$WINEPREFIX" ]; then
    "$wine64" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
# Wine ships no Arial, the label's font, and its fallback may be a font with CFF outlines, which
# Wine 8.0's PostScript driver crashes on. Stations have Arial: here its metric twin stands in.
"$wine64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ \
    /d 'Liberation Sans' /f </dev/null >/dev/null 2>&1
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
"$wine64" cmd /c exit </dev/null >/dev/null 2>&1
echo "== Windows x86_64: the window's Qt Test suites"
ctest --preset mingw-x86_64-qt -R '^(window_tests|production_window_tests)$' </dev/null || status=1
# The record store and its outages on a private PostgreSQL server reached over TLS on 127.0.0.1
# (the CTest fixture windows_postgres), when the build has libpq.
if grep -q '^CW_WITH_POSTGRES:BOOL=ON' build-windows/CMakeCache.txt; then
    echo "== Windows x86_64: the record store on the line's server"
    ctest --preset mingw-x86_64-qt -R '^(windows_postgres_.*|postgres\..*)$' </dev/null || status=1
fi

# The printing tests: Wine reads the queues through libcups when its printing starts.
"$wineserver" -k 2>/dev/null || true
tests/support/cups-start.sh "$cups_dir" --label-paper || exit 1
export CW_CUPS_ENV=$cups_dir/cups.env
"$wineserver" -p
echo "== Windows x86_64: the command line from the zip"
# With libpq, on a private server of its own that takes TCP over TLS only.
if grep -q '^CW_WITH_POSTGRES:BOOL=ON' build-windows/CMakeCache.txt; then
    tests/support/pg-start.sh "$pg_cli_dir" 5438 --ssl >/dev/null || exit 1
    export CW_PG_ENV=$pg_cli_dir/pg.env
fi
tests/windows/wine_cli_test.sh "$unpacked/CurrentWriter" || status=1
if [ -n "${CW_PG_ENV:-}" ]; then
    tests/support/pg-stop.sh "$pg_cli_dir"
    unset CW_PG_ENV
fi
"$wineserver" -k 2>/dev/null || true
kill "$xvfb_pid" 2>/dev/null
xvfb_pid=
unset DISPLAY
echo "== Windows x86_64: the window from the zip, end to end"
tests/windows/wine_e2e.sh "$unpacked/CurrentWriter" build-windows/e2e || status=1

# The installer, and one of the next version for the upgrade, in a Wine prefix of their own.
echo "== Windows x86_64: the installer"
msi_version=$(awk -F. '{ printf "%d.%d.%d", $1, $2, $3 }' <<<"$version")
next_version=$(awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }' <<<"$msi_version")
next_msi=build-windows/upgrade/currentwriter-$next_version-windows-x86_64.msi
mkdir -p build-windows/upgrade
scripts/msi.sh --version "$next_version" --out "$next_msi" >/dev/null
scripts/msi.sh >/dev/null
tests/windows/wine_msi_test.sh "build-windows/currentwriter-$msi_version-windows-x86_64.msi" \
    "$next_msi" build-windows/program build-windows/msi-prefix || status=1
exit $status
