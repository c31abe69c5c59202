#!/usr/bin/env bash
# Sets up, builds and opens the tool from its program folder, on the simulated
# reader board with the demo settings. Without a display it says how to use Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
program=build/program/currentwriter
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display. Start one with:  Xvfb :77 -screen 0 1024x768x24 -nolisten tcp &"
    echo "then run:                     DISPLAY=:77 $0"
    exit 1
fi
# The memory file follows the working directory; keep it in the program folder.
cd build/program
exec ./currentwriter
