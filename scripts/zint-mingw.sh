#!/usr/bin/env bash
# Builds libzint (the DataMatrix encoder, backend only, static) for 64-bit Windows (MinGW) from
# Debian's own zint source package, into a per-machine cache folder keyed by the package version
# and a hash of the recipe, as scripts/qt-mingw.sh does for Qt. A folder already there is reused.
#
# Usage: scripts/zint-mingw.sh            fetch what is missing, build if needed, say where it is
#        scripts/zint-mingw.sh --fetch    only install packages and fetch the source (needs apt)
#        scripts/zint-mingw.sh --prefix   print the cache folder and exit (0 if built, 1 if not)
# Environment:
#   CW_ZINT_MINGW_PREFIX  the cache folder (default /var/cache/currentwriter/zint-mingw-<ver>-<hash>)
#   CW_ZINT_MINGW_WORK    scratch folder for the source and the build tree (default /var/tmp/...)
#   CW_ZINT_MINGW_JOBS    parallel compile jobs (default 2)
# About 35 s of CPU, niced.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/mingw-cache.sh"

mode=build
case "${1:-}" in
"") ;;
--fetch) mode=fetch ;;
--prefix) mode=prefix ;;
*)
    echo "usage: $0 [--fetch|--prefix]" >&2
    exit 2
    ;;
esac

# The version of Debian's zint source (the one the Linux build links, when installed).
zint_version=$(dpkg-query -W -f='${source:Version}' libzint-dev 2>/dev/null || true)
if [ -z "$zint_version" ]; then
    zint_version=$(apt-cache showsrc zint 2>/dev/null | sed -n 's/^Version: //p' | head -n1)
fi
[ -n "$zint_version" ] || { echo "zint-mingw: no version of Debian's zint source known" >&2; exit 1; }
zint_upstream=${zint_version%%-*}
zint_upstream=${zint_upstream#*:}

# Both libzint and libpq define utf8_to_unicode: zint's is renamed so that one program can
# link both.
zint_configure=(-DZINT_STATIC=ON -DZINT_SHARED=OFF -DZINT_USE_PNG=OFF -DZINT_USE_QT=OFF
                -DZINT_FRONTEND=OFF -DCMAKE_BUILD_TYPE=Release)
zint_renames="utf8_to_unicode=zint_utf8_to_unicode"
toolchain=$(
    cat <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
TOOLCHAIN
)

recipe_hash=$(printf '%s\n' "$zint_version" "${zint_configure[*]}" "$zint_renames" "$toolchain" |
    sha256sum | cut -c1-12)
prefix=${CW_ZINT_MINGW_PREFIX:-/var/cache/currentwriter/zint-mingw-$zint_upstream-$recipe_hash}
work=${CW_ZINT_MINGW_WORK:-/var/tmp/currentwriter-zint-mingw-$zint_upstream-$recipe_hash}
jobs=${CW_ZINT_MINGW_JOBS:-2}

if [ "$mode" = prefix ]; then
    echo "$prefix"
    [ -f "$prefix/.complete" ]
    exit
fi

if [ -f "$prefix/.complete" ]; then
    echo "libzint $zint_upstream for MinGW x86_64: $prefix (cached; built in $(cat "$prefix/.complete"))"
    exit 0
fi

fetch() {
    . "$here/scripts/packages.sh"
    install_missing dpkg-dev cmake ninja-build g++-mingw-w64-x86-64-posix
    mkdir -p "$work/src"
    cd "$work/src"
    if ! ls -d zint-*/ >/dev/null 2>&1; then
        mingw_deb_src
        apt-get source -qq "zint=$zint_version"
    fi
}

fetch
if [ "$mode" = fetch ]; then
    echo "The source of libzint $zint_upstream is in $work/src"
    exit 0
fi

mingw_build_once "libzint $zint_upstream for MinGW x86_64"

start=$(date +%s)
src=$(ls -d "$work"/src/zint-*/ | head -n1)
rm -rf "$work/build" "$prefix.partial"
printf '%s\n' "$toolchain" >"$work/mingw-x86_64.cmake"
echo "== libzint $zint_upstream (static, MinGW x86_64)"
cmake -Wno-dev -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/mingw-x86_64.cmake" \
    "${zint_configure[@]}" >"$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log"; exit 1; }
nice -n 19 ninja -C "$work/build" -j"$jobs" zint-static >/dev/null
library=$(find "$work/build" -name 'libzint-static.a' | head -n1)
install -d "$prefix.partial/lib" "$prefix.partial/include"
x86_64-w64-mingw32-objcopy --redefine-sym "$zint_renames" "$library" "$prefix.partial/lib/libzint.a"
install -m644 "$src/backend/zint.h" "$prefix.partial/include/"
seconds=$(($(date +%s) - start))
took="$((seconds / 60)) min $((seconds % 60)) s on $(nproc) cores, $(date -u +%F)"
echo "$took" >"$prefix.partial/.complete"
mv "$prefix.partial" "$prefix"
rm -rf "$work/build"
echo "libzint $zint_upstream for MinGW x86_64: $prefix (built in $took)"
