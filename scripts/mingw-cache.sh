# Sourced by the scripts that build MinGW libraries from Debian's source packages
# (scripts/qt-mingw.sh, scripts/zint-mingw.sh, scripts/libpq-mingw.sh).

# mingw_deb_src: makes Debian's source packages reachable for `apt-get source`: the entries of
# the Debian sources already configured, as deb-src (deb822 in debian.sources, or one-line
# entries in sources.list). Once per machine.
mingw_deb_src() {
    local sudo="" sources=/etc/apt/sources.list.d/debian.sources
    local src_list=/etc/apt/sources.list.d/currentwriter-deb-src.sources
    local src_lines=/etc/apt/sources.list.d/currentwriter-deb-src.list
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    [ ! -f "$src_list" ] && [ ! -f "$src_lines" ] || return 0
    if [ -f "$sources" ]; then
        sed 's/^Types:.*/Types: deb-src/' "$sources" | $sudo tee "$src_list" >/dev/null
    elif grep -q '^deb ' /etc/apt/sources.list 2>/dev/null; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee "$src_lines" >/dev/null
    fi
    $sudo apt-get update -qq
}

# mingw_source_version DEV_PACKAGE SOURCE_PACKAGE: the source version to build, that of the
# installed Linux development package (the one the Linux build uses), else the newest Debian has.
mingw_source_version() {
    local version
    version=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true)
    if [ -z "$version" ]; then
        version=$(apt-cache showsrc "$2" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n1)
    fi
    echo "$version"
}

# mingw_build_once WHAT: one build at a time per cache folder $prefix (the CI may start one in
# the background); ends the script when another run has built it meanwhile.
mingw_build_once() {
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    if ! flock -n 9; then
        echo "Another build of $prefix is running; waiting for it."
        flock 9
    fi
    if [ -f "$prefix/.complete" ]; then
        echo "$1: $prefix (built by another run)"
        exit 0
    fi
}
