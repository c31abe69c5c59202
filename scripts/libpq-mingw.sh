#!/usr/bin/env bash
# Builds libpq (the line's PostgreSQL server, static, with TLS) for 64-bit Windows (MinGW) from
# Debian's own postgresql-15 and openssl source packages, into a per-machine cache folder keyed by
# the two versions and a hash of the recipe, as scripts/zint-mingw.sh does for libzint. A folder
# already there is reused. With --qpsql it then builds Qt's PostgreSQL driver (a static plugin)
# against the Qt of scripts/qt-mingw.sh, into the same folder.
#
# Usage: scripts/libpq-mingw.sh            fetch what is missing, build if needed, say where it is
#        scripts/libpq-mingw.sh --fetch    only install packages and fetch the sources (needs apt)
#        scripts/libpq-mingw.sh --prefix   print the cache folder and exit (0 if built, 1 if not)
#        scripts/libpq-mingw.sh --qpsql QT_PREFIX
#                                          build Qt's driver against that Qt, if not there yet,
#                                          and print its folder (needs libpq built)
# Environment:
#   CW_LIBPQ_MINGW_PREFIX  the cache folder (default /var/cache/currentwriter/libpq-mingw-<ver>-<hash>)
#   CW_LIBPQ_MINGW_WORK    scratch folder for the sources and build trees (default /var/tmp/...)
#   CW_LIBPQ_MINGW_JOBS    parallel compile jobs (default 2)
#   CW_LIBPQ_PG_VERSION, CW_LIBPQ_OPENSSL_VERSION  the Debian source versions to build (default:
#                          those of the installed libpq-dev and libssl-dev, else the newest)
# About 14 min of CPU (OpenSSL 8, libpq 6), niced.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/mingw-cache.sh"

mode=build
qt_prefix=""
case "${1:-}" in
"") ;;
--fetch) mode=fetch ;;
--prefix) mode=prefix ;;
--qpsql)
    mode=qpsql
    qt_prefix=${2:?usage: $0 --qpsql QT_PREFIX}
    ;;
*)
    echo "usage: $0 [--fetch|--prefix|--qpsql QT_PREFIX]" >&2
    exit 2
    ;;
esac

pg_version=${CW_LIBPQ_PG_VERSION:-$(mingw_source_version libpq-dev postgresql-15)}
ssl_version=${CW_LIBPQ_OPENSSL_VERSION:-$(mingw_source_version libssl-dev openssl)}
[ -n "$pg_version" ] && [ -n "$ssl_version" ] ||
    { echo "libpq-mingw: no version of Debian's postgresql-15 or openssl source known" >&2; exit 1; }
pg_upstream=${pg_version%%-*}
ssl_upstream=${ssl_version%%-*}

# OpenSSL's folders as the Windows program will see them. On a Linux host --openssldir=C:/... is
# taken as relative to the prefix, and without these the Linux cache folder would be baked in: libpq
# would then read openssl.cnf from a folder that any user may create on C:.
ssl_dirs=("OPENSSLDIR=C:/Program Files/Common Files/SSL"
          "ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3"
          "MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules")
ssl_configure=(mingw64 --cross-compile-prefix=x86_64-w64-mingw32- no-shared no-module no-tests
               --libdir=lib)
pg_configure=(--build=x86_64-pc-linux-gnu --host=x86_64-w64-mingw32 --without-readline
              --without-zlib --without-icu --without-gssapi --with-ssl=openssl)
pg_libs="-lws2_32 -lgdi32 -lcrypt32"

recipe_hash=$(printf '%s\n' "$pg_version" "$ssl_version" "${ssl_dirs[*]}" "${ssl_configure[*]}" \
    "${pg_configure[*]}" "$pg_libs" | sha256sum | cut -c1-12)
prefix=${CW_LIBPQ_MINGW_PREFIX:-/var/cache/currentwriter/libpq-mingw-$pg_upstream-$recipe_hash}
work=${CW_LIBPQ_MINGW_WORK:-/var/tmp/currentwriter-libpq-mingw-$pg_upstream-$recipe_hash}
jobs=${CW_LIBPQ_MINGW_JOBS:-2}

if [ "$mode" = prefix ]; then
    echo "$prefix"
    [ -f "$prefix/.complete" ]
    exit
fi

# Qt's PostgreSQL driver: Qt's own plugin source, built standalone against the cached static Qt
# (which was configured without it), in a folder of the libpq cache named after that Qt.
if [ "$mode" = qpsql ]; then
    [ -f "$prefix/.complete" ] || { echo "libpq-mingw: build libpq first ($0)" >&2; exit 1; }
    [ -f "$qt_prefix/.complete" ] || { echo "libpq-mingw: no built Qt in $qt_prefix" >&2; exit 1; }
    plugin_dir=$prefix/qpsql-$(basename "$qt_prefix")
    if [ -f "$plugin_dir/.complete" ]; then
        echo "$plugin_dir"
        exit 0
    fi
    exec 9>"$prefix.lock"
    flock 9
    if [ -f "$plugin_dir/.complete" ]; then
        echo "$plugin_dir"
        exit 0
    fi
    qt_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")/\1/p' \
        "$qt_prefix/lib/cmake/Qt6Sql/Qt6SqlConfigVersionImpl.cmake" 2>/dev/null | head -n1)
    [ -n "$qt_version" ] || { echo "libpq-mingw: no Qt version in $qt_prefix" >&2; exit 1; }
    mkdir -p "$work/qt"
    if [ ! -d "$work/qt/sqldrivers" ]; then
        . "$here/scripts/packages.sh"
        install_missing dpkg-dev cmake ninja-build xz-utils
        mingw_deb_src
        qt_source=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
        (cd "$work/qt" && apt-get source -qq --download-only "qt6-base=$qt_source" >/dev/null)
        tar -xJf "$(ls "$work"/qt/qt6-base_*.orig.tar.xz | head -n1)" -C "$work/qt" \
            --wildcards '*/src/plugins/sqldrivers/*'
        mv "$work"/qt/qt*/src/plugins/sqldrivers "$work/qt/sqldrivers"
    fi
    stage=$work/qpsql-stage
    rm -rf "$work/build-qpsql" "$stage" "$plugin_dir.partial"
    echo "== Qt $qt_version PostgreSQL driver (static plugin, MinGW x86_64)" >&2
    "$qt_prefix/bin/qt-cmake" -Wno-dev -S "$work/qt/sqldrivers" -B "$work/build-qpsql" -G Ninja \
        -DFEATURE_sql_psql=ON -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF \
        -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF \
        -DFEATURE_sql_db2=OFF -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DPostgreSQL_ROOT="$prefix" -DPostgreSQL_INCLUDE_DIR="$prefix/include" \
        -DPostgreSQL_LIBRARY="$prefix/lib/libpq.a" >"$work/qpsql-configure.log" 2>&1 ||
        { tail -n 40 "$work/qpsql-configure.log" >&2; exit 1; }
    nice -n 19 ninja -C "$work/build-qpsql" -j"$jobs" >/dev/null
    DESTDIR=$stage cmake --install "$work/build-qpsql" >/dev/null
    library=$(find "$stage" -name 'libqsqlpsql.a' | head -n1)
    [ -n "$library" ] || { echo "libpq-mingw: the driver was not built" >&2; exit 1; }
    install -d "$plugin_dir.partial"
    install -m644 "$library" "$plugin_dir.partial/"
    echo "Qt $qt_version, $(date -u +%F)" >"$plugin_dir.partial/.complete"
    mv "$plugin_dir.partial" "$plugin_dir"
    rm -rf "$work/build-qpsql" "$stage"
    echo "$plugin_dir"
    exit 0
fi

if [ -f "$prefix/.complete" ]; then
    echo "libpq $pg_upstream + OpenSSL $ssl_upstream for MinGW x86_64: $prefix (cached; built in $(cat "$prefix/.complete"))"
    exit 0
fi

fetch() {
    . "$here/scripts/packages.sh"
    install_missing dpkg-dev make perl bison flex g++-mingw-w64-x86-64-posix
    mkdir -p "$work/src"
    cd "$work/src"
    if ! ls -d postgresql-15-*/ >/dev/null 2>&1 || ! ls -d openssl-*/ >/dev/null 2>&1; then
        mingw_deb_src
        # A mirror may list a version whose files it no longer serves (a security update's
        # openssl once): then name another with the variables above (apt-cache showsrc).
        ls -d postgresql-15-*/ >/dev/null 2>&1 || apt-get source -qq "postgresql-15=$pg_version" ||
            { echo "libpq-mingw: apt-get source postgresql-15=$pg_version failed; set CW_LIBPQ_PG_VERSION" >&2; exit 1; }
        ls -d openssl-*/ >/dev/null 2>&1 || apt-get source -qq "openssl=$ssl_version" ||
            { echo "libpq-mingw: apt-get source openssl=$ssl_version failed; set CW_LIBPQ_OPENSSL_VERSION" >&2; exit 1; }
    fi
}

fetch
if [ "$mode" = fetch ]; then
    echo "The sources of libpq $pg_upstream and OpenSSL $ssl_upstream are in $work/src"
    exit 0
fi

mingw_build_once "libpq $pg_upstream + OpenSSL $ssl_upstream for MinGW x86_64"

start=$(date +%s)
pg_src=$(ls -d "$work"/src/postgresql-15-*/ | head -n1)
ssl_src=$(ls -d "$work"/src/openssl-*/ | head -n1)
out=$prefix.partial
rm -rf "$work/build-ssl" "$work/build-pg" "$out"
mkdir -p "$work/build-ssl" "$work/build-pg"

echo "== OpenSSL $ssl_upstream (static, MinGW x86_64)"
(cd "$work/build-ssl" && "${ssl_src}Configure" "${ssl_configure[@]}" --prefix="$out" \
    >"$work/ssl-configure.log" 2>&1) || { tail -n 40 "$work/ssl-configure.log"; exit 1; }
nice -n 19 make -C "$work/build-ssl" -j"$jobs" "${ssl_dirs[@]}" build_libs >"$work/ssl-build.log" 2>&1 ||
    { tail -n 40 "$work/ssl-build.log"; exit 1; }
make -C "$work/build-ssl" "${ssl_dirs[@]}" install_dev >"$work/ssl-install.log" 2>&1 ||
    { tail -n 40 "$work/ssl-install.log"; exit 1; }
grep -aqF 'OPENSSLDIR: "C:/Program Files/Common Files/SSL"' "$out/lib/libcrypto.a" ||
    { echo "libpq-mingw: OpenSSL's folder is not the Windows one" >&2; exit 1; }

echo "== libpq $pg_upstream (static, MinGW x86_64, TLS by OpenSSL)"
(cd "$work/build-pg" && "${pg_src}configure" "${pg_configure[@]}" CPPFLAGS="-I$out/include" \
    LDFLAGS="-L$out/lib" LIBS="$pg_libs" >"$work/pg-configure.log" 2>&1) ||
    { tail -n 40 "$work/pg-configure.log"; exit 1; }
pg_make() { nice -n 19 make -j"$jobs" "$@" >>"$work/pg-build.log" 2>&1 || { tail -n 40 "$work/pg-build.log"; exit 1; }; }
pg_make -C "$work/build-pg/src/backend" generated-headers
pg_make -C "$work/build-pg/src/port" libpgport_shlib.a
pg_make -C "$work/build-pg/src/common" libpgcommon_shlib.a
libpq_dir=$work/build-pg/src/interfaces/libpq
# libpq's own objects, as its Makefile lists them, less the DLL's version resource.
objects=$(make -s -C "$libpq_dir" -f Makefile -f - print-objects <<'MAKE'
print-objects:
	@echo $(OBJS)
MAKE
)
objects=$(printf '%s\n' $objects | grep -v '^win32ver\.o$' | tr '\n' ' ')
# shellcheck disable=SC2086
pg_make -C "$libpq_dir" $objects

# On win32 libpq.a is the DLL's import library: the static one is put together here.
install -d "$out/include" "$out/lib"
{
    echo "CREATE $work/libpq-whole.a"
    for object in $objects; do echo "ADDMOD $libpq_dir/$object"; done
    echo "ADDLIB $work/build-pg/src/port/libpgport_shlib.a"
    echo "ADDLIB $work/build-pg/src/common/libpgcommon_shlib.a"
    echo "SAVE"
    echo "END"
} | x86_64-w64-mingw32-ar -M
# libpq's own pthread emulation for win32 defines pthread_mutex_lock and others, which clash with
# winpthreads in every C++ program: its definitions and libpq's calls to them are renamed.
x86_64-w64-mingw32-nm "$work/libpq-whole.a" 2>/dev/null |
    awk '$2 == "T" && $3 ~ /^pthread_/ { print $3 " pq_" $3 }' | sort -u >"$work/pthread.syms"
x86_64-w64-mingw32-objcopy --redefine-syms="$work/pthread.syms" "$work/libpq-whole.a" "$out/lib/libpq.a"
rm -f "$work/libpq-whole.a"
install -m644 "$pg_src/src/interfaces/libpq/libpq-fe.h" "$pg_src/src/interfaces/libpq/libpq-events.h" \
    "$pg_src/src/include/postgres_ext.h" "$work/build-pg/src/include/pg_config_ext.h" \
    "$work/build-pg/src/include/pg_config.h" "$out/include/"
# Debian's package names the header folder postgresql/; CMake's FindPostgreSQL takes either.
seconds=$(($(date +%s) - start))
took="$((seconds / 60)) min $((seconds % 60)) s on $(nproc) cores with $jobs jobs, $(date -u +%F)"
echo "$took" >"$out/.complete"
mv "$out" "$prefix"
rm -rf "$work/build-ssl" "$work/build-pg"
echo "libpq $pg_upstream + OpenSSL $ssl_upstream for MinGW x86_64: $prefix (built in $took)"
