#!/bin/sh
# Runs cw_startup_compare on a private Xvfb display.
#   tests/bench/startup_compare.sh [build folder] [runs]
set -eu
build=${1:-build}
runs=${2:-20}
display=:$(( $$ % 400 + 100 ))
runtime=$(mktemp -d)
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
DISPLAY=$display XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb "$build/tests/bench/cw_startup_compare" "$runs"
