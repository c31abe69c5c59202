#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, window, printing, end to end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
ctest --preset default "$@"
