#!/usr/bin/env bash
# Builds the Debian packages for Linux stations into build/:
#   currentwriter_<version>_amd64.deb       the tool, its command line, settings and station folder
#   currentwriter-pcsc_<version>_amd64.deb  the PC/SC reader library
#   currentwriter-sim_<version>_amd64.deb   the simulated reader board (training only)
# Usage: scripts/package.sh [--version VERSION] [--output FOLDER]
#   --version  the packages' version (default: the project's); the programs keep theirs
#   --output   where the .deb files go (default: build)
# Installs what is missing (as root, or a user with sudo), configures with the preset
# `default` and builds first. See docs/package.md.
set -euo pipefail
cd "$(dirname "$0")/.."

version="" output="build"
while (($#)); do
    case "$1" in
        --version) version="$2"; shift 2 ;;
        --output) output="$2"; shift 2 ;;
        *) echo "usage: scripts/package.sh [--version VERSION] [--output FOLDER]" >&2; exit 2 ;;
    esac
done

. scripts/packages.sh
install_missing dpkg-dev file gzip
cmake --preset default >/dev/null
cmake --build build -j2

mkdir -p "$output"
output=$(cd "$output" && pwd)
options=(-G DEB -B "$output" --config build/CPackConfig.cmake)
[ -z "$version" ] || options+=(-D "CPACK_PACKAGE_VERSION=$version")
cpack "${options[@]}" >"$output/cpack.log" 2>&1 || { cat "$output/cpack.log" >&2; exit 1; }
rm -rf "$output/_CPack_Packages"
ls -1 "$output"/currentwriter*_amd64.deb
