#!/usr/bin/env bash
# Installs whatever Debian packages are missing, then configures and builds.
# Usage: scripts/setup.sh [PRESET [TARGET...]]   (as root, or a user with sudo; PRESET: default)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite sqlite3 libsqlite3-dev libjpeg62-turbo-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation
    xvfb xdotool imagemagick x11-utils
    cups cups-bsd cups-client printer-driver-cups-pdf poppler-utils libcups2-dev
    libzint-dev dmtx-utils libcanberra-dev
    libqt6sql6-psql libpq-dev postgresql
    libssl-dev
    pcscd libpcsclite-dev vsmartcard-vpcd iproute2 util-linux mount
    dpkg-dev file lintian debootstrap
    zip unzip
)

. scripts/packages.sh
install_missing "${packages[@]}"

preset=${1:-default}
cmake --preset "$preset" >/dev/null
# A second argument names the targets to build (scripts/run.sh: the program folder alone).
if [ $# -ge 2 ]; then
    cmake --build --preset "$preset" --target "${@:2}"
else
    cmake --build --preset "$preset"
fi
