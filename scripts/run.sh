#!/usr/bin/env bash
# Sets up, builds the program folder (nothing else: the tests and benchmarks are
# scripts/test.sh's) and opens the tool from it, on the simulated reader board with the
# demo settings. Without a display it says how to start a virtual one, before building.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display. Start a virtual one with:  Xvfb :77 -screen 0 1366x900x24 -nolisten tcp &"
    echo "then run:                              DISPLAY=:77 $0"
    exit 1
fi
scripts/setup.sh default program_folder
# Qt wants a private runtime folder; root and sessions without a login have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d /tmp/currentwriter-runtime.XXXXXX)
    export XDG_RUNTIME_DIR
fi
cat <<NEXT
Current Writer opens on the simulated reader board (build/program). Next steps:
  build/program/cr95hf-sim next          lay the next device (a new tag) on the reader
  build/program/cr95hf-sim fault crc on  try a failure (see: build/program/cr95hf-sim --help)
  build/program/cr95hf-sim reset         back to a plugged-in board, a blank tag, no faults
  F11                                    full screen (production mode)
A PDF printer for the labels (as root): tests/support/cups-start.sh /tmp/cw-cups, then
  start this script again with  CUPS_SERVERROOT=/tmp/cw-cups/etc  (labels land in the
  folder CW_CUPS_PDF_DIR of /tmp/cw-cups/cups.env); tests/support/cups-stop.sh /tmp/cw-cups
NEXT
# The memory file follows the working directory; keep it in the program folder.
cd build/program
exec ./currentwriter
