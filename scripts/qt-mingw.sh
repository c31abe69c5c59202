#!/usr/bin/env bash
# Builds a static Qt 6 for 64-bit Windows (MinGW) from Debian's own qt6-base source package, at the
# host tools' version, plus a static libjpeg-turbo from Debian's source, into a per-machine cache
# folder keyed by the Qt version and a hash of the recipe. A folder already there is reused.
#
# Usage: scripts/qt-mingw.sh            fetch what is missing, build if needed, say where it is
#        scripts/qt-mingw.sh --fetch    only install packages and fetch the sources (needs apt)
#        scripts/qt-mingw.sh --prefix   print the cache folder and exit (0 if built, 1 if not)
# Environment:
#   CW_QT_MINGW_PREFIX  the cache folder (default /var/cache/currentwriter/qt-mingw-<ver>-<hash>)
#   CW_QT_MINGW_WORK    scratch folder for sources and the build tree (default /var/tmp/...)
#   CW_QT_MINGW_JOBS    parallel compile jobs (default 2)
# The build runs under `nice -n 19`: about 25 minutes on two cores beside CI's Linux stages, up to
# 60 on a busier machine; 2.5 GB of scratch.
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

qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null || true)
if [ -z "$qt_version" ]; then
    # The host tools decide the version; install them first when asked for the folder alone.
    [ "$mode" = prefix ] && { echo "qt6-base-dev-tools is not installed" >&2; exit 1; }
    . "$here/scripts/packages.sh"
    install_missing qt6-base-dev-tools
    qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
fi
qt_upstream=${qt_version%%+*}
qt_upstream=${qt_upstream#*:}

toolchain=$(
    cat <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
)

# Only what the window and the command line use. The tool decodes JPEG itself (libjpeg-turbo
# below). Debian strips wintab.h (tablet events); leaving out Direct2D 1.1 skips that plugin, while
# leaving out all of direct2d breaks the link of Widgets programs in 6.4.2.
qt_configure=(
    -static -static-runtime -release -xplatform win32-g++ -qt-host-path /usr
    -nomake examples -nomake tests
    -no-opengl -no-feature-vulkan -no-dbus -no-icu -no-feature-network -no-feature-concurrent
    -no-feature-xml -no-feature-tabletevent -no-feature-direct2d1_1
    -no-feature-sql-odbc -no-feature-sql-psql -no-feature-sql-mysql -no-feature-sql-ibase
    -no-feature-sql-oci -no-feature-sql-db2 -sql-sqlite -qt-sqlite
    -qt-zlib -qt-libpng -no-libjpeg -qt-pcre -qt-harfbuzz -no-freetype
)
jpeg_configure=(-DWITH_SIMD=OFF -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_BUILD_TYPE=Release)

recipe_hash=$(printf '%s\n' "$qt_version" "${qt_configure[*]}" "$toolchain" "${jpeg_configure[*]}" |
    sha256sum | cut -c1-12)
prefix=${CW_QT_MINGW_PREFIX:-/var/cache/currentwriter/qt-mingw-$qt_upstream-$recipe_hash}
work=${CW_QT_MINGW_WORK:-/var/tmp/currentwriter-qt-mingw-$qt_upstream-$recipe_hash}
jobs=${CW_QT_MINGW_JOBS:-2}

if [ "$mode" = prefix ]; then
    echo "$prefix"
    [ -f "$prefix/.complete" ]
    exit
fi

if [ -f "$prefix/.complete" ]; then
    echo "Qt $qt_upstream for MinGW x86_64: $prefix (cached; built in $(cat "$prefix/.complete"))"
    exit 0
fi

fetch() {
    . "$here/scripts/packages.sh"
    install_missing dpkg-dev tcl cmake ninja-build g++-mingw-w64-x86-64-posix \
        qt6-base-dev qt6-base-dev-tools
    mkdir -p "$work/src"
    cd "$work/src"
    if ! ls -d qt6-base-*/ >/dev/null 2>&1 || ! ls -d sqlite3-*/ >/dev/null 2>&1 ||
        ! ls -d libjpeg-turbo-*/ >/dev/null 2>&1; then
        mingw_deb_src
        local jpeg_version sqlite_version
        jpeg_version=$(dpkg-query -W -f='${source:Version}' libjpeg62-turbo-dev 2>/dev/null || true)
        sqlite_version=$(dpkg-query -W -f='${source:Version}' libsqlite3-0 2>/dev/null || true)
        ls -d qt6-base-*/ >/dev/null 2>&1 || apt-get source -qq "qt6-base=$qt_version"
        ls -d sqlite3-*/ >/dev/null 2>&1 || apt-get source -qq "sqlite3${sqlite_version:+=$sqlite_version}"
        ls -d libjpeg-turbo-*/ >/dev/null 2>&1 ||
            apt-get source -qq "libjpeg-turbo${jpeg_version:+=$jpeg_version}"
    fi
}

fetch
if [ "$mode" = fetch ]; then
    echo "Sources for Qt $qt_upstream for MinGW are in $work/src"
    exit 0
fi

mingw_build_once "Qt $qt_upstream for MinGW x86_64"

start=$(date +%s)
niced=(nice -n 19)
cd "$work/src"
qt_src=$(ls -d "$work"/src/qt6-base-*/ | head -n1)
sqlite_src=$(ls -d "$work"/src/sqlite3-*/ | head -n1)
jpeg_src=$(ls -d "$work"/src/libjpeg-turbo-*/ | head -n1)

# Debian strips the SQLite amalgamation from Qt's source; generate it from Debian's sqlite3.
if [ ! -f "$qt_src/src/3rdparty/sqlite/sqlite3.c" ]; then
    echo "== SQLite amalgamation"
    (cd "$sqlite_src" && { [ -f Makefile ] || ./configure --disable-tcl >/dev/null; } &&
        "${niced[@]}" make -s sqlite3.c >/dev/null)
    mkdir -p "$qt_src/src/3rdparty/sqlite"
    cp "$sqlite_src"/sqlite3.c "$sqlite_src"/sqlite3.h "$sqlite_src"/sqlite3ext.h \
        "$qt_src/src/3rdparty/sqlite/"
fi

printf '%s\n' "$toolchain" >"$work/mingw-x86_64.cmake"
rm -rf "$prefix.partial"

echo "== libjpeg-turbo (static, MinGW x86_64)"
cmake -Wno-dev -S "$jpeg_src" -B "$work/build-jpeg" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/mingw-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix.partial" "${jpeg_configure[@]}" >/dev/null
"${niced[@]}" ninja -C "$work/build-jpeg" -j"$jobs" jpeg-static >/dev/null
install -d "$prefix.partial/lib" "$prefix.partial/include"
install -m644 "$work/build-jpeg/libjpeg.a" "$prefix.partial/lib/"
install -m644 "$jpeg_src"/jpeglib.h "$jpeg_src"/jmorecfg.h "$jpeg_src"/jerror.h \
    "$work/build-jpeg/jconfig.h" "$prefix.partial/include/"

echo "== Qt $qt_upstream configure"
mkdir -p "$work/build-qt"
cd "$work/build-qt"
"${niced[@]}" "$qt_src/configure" -prefix "$prefix" "${qt_configure[@]}" -- -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/mingw-x86_64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log"; exit 1; }
echo "== Qt $qt_upstream build ($(ninja -n | wc -l) steps, -j$jobs, niced)"
"${niced[@]}" ninja -j"$jobs"
# Qt installs into the final folder (its CMake files name it); libjpeg waits in the partial one.
ninja install >/dev/null
cp -a "$prefix.partial/lib/." "$prefix/lib/"
cp -a "$prefix.partial/include/." "$prefix/include/"
rm -rf "$prefix.partial"

seconds=$(($(date +%s) - start))
took="$((seconds / 60)) min $((seconds % 60)) s on $(nproc) cores, $(date -u +%F)"
echo "$took" >"$prefix/.complete"
# The sources stay for a rebuild with another recipe; the 2.5 GB build tree goes.
rm -rf "$work/build-qt" "$work/build-jpeg"
echo "Qt $qt_upstream for MinGW x86_64: $prefix (built in $took)"
