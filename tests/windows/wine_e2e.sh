#!/usr/bin/env bash
# The Windows program end to end under Wine: currentwriter.exe from the unpacked zip, on a
# private X server, with the simulated CR95HF.dll, printing through Wine to the CUPS test
# fixture's default queue, driven by real mouse clicks. Detect Product, Write Data (one label),
# Read Data; judged by the day log, the memory file, the tag's block 0 and the printed label.
#
# Usage: wine_e2e.sh PROGRAM_DIR OUTPUT_DIR
#   PROGRAM_DIR  the unpacked zip's CurrentWriter folder
#   OUTPUT_DIR   where the screenshots and the label are kept (made afresh on each run)
# Environment: WINEPREFIX (a prepared private prefix), CW_CUPS_ENV (the CUPS fixture's env file).
set -uo pipefail

[ $# -eq 2 ] || {
    echo "usage: $0 PROGRAM_DIR OUTPUT_DIR" >&2
    exit 2
}
program_dir=$(realpath -m "$1")
out=$(realpath -m "$2")
wine64=/usr/lib/wine/wine64

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
app=$work/program
# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP

need Xvfb xdotool import convert pdfinfo pdftotext ps2pdf
[ -x "$wine64" ] || fail "$wine64 is missing (scripts/test-windows.sh installs wine64)."
[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set."
use_cups_fixture

rm -rf "$out"
mkdir -p "$out"

fresh_program_copy currentwriter.exe currentwriter.ini logo.jpg CR95HF.dll cr95hf-sim.exe
# An original station: the demo's production section (the file's last) goes.
sed -i '/^\[PRODUCTION\]/,$d' currentwriter.ini
unset CR95HF_SIM_DIR
# The X server first: Wine's desktop comes up with the first program of the prefix's session
# and shows every later window on its display.
start_xvfb
sim() { "$wine64" ./cr95hf-sim.exe "$@" </dev/null 2>/dev/null | tr -d '\r'; }
sim reset >/dev/null || fail "cr95hf-sim.exe reset failed."
[ "$(sim read 0)" = 00000000 ] || fail "block 0 is not blank after reset: $(sim read 0)."

jobs_before=$(spool_jobs)
"$wine64" ./currentwriter.exe </dev/null >"$work/app.out" 2>&1 &
app_pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Current Writer$' | head -n 1)
[ -n "$wid" ] || fail "no window titled \"Current Writer\" appeared within 60 s."
# Without a window manager Wine draws no frame: the X window is the client area, placed where
# the program asks. The clicks below are the Linux test's client coordinates.
geometry=$(xdotool getwindowgeometry "$wid" | tr -s ' ' | tr '\n' ' ')
case $geometry in
*"Geometry: 407x480 "*) ;;
*) fail "the window is not 407x480 (the clicks depend on it): $geometry" ;;
esac

wait_log "Current Writer Start"
colours startup Detect=808080 WriteResult=808080 ReadResult=808080
((${#problems[@]} == 0)) || fail "the window did not show its status lines in gray."

# 1. Detect Product.
click 92 25
wait_log "ISO15693 protocol selected (Request=010D):0000" 20
colours detected Detect=008000

# 2. Write Data with the first model and current (no memory file yet): one label.
click 92 299
wait_log "Write block 0 (Request=0221000A0B0C0D),Response:80040078F000" 20
poll 30 jobs_at_least 1 || fail "no print job reached $spool after the write."

# 3. Read Data.
click 92 184
read_answer=8008000A0B0C0D$(crc16 00 0A 0B 0C 0D)00
wait_log "Read block 0 (Request=022000),Response:$read_answer" 20
colours written-and-read Detect=008000 WriteResult=008000 ReadResult=008000

block=$(sim read 0)
[ "$block" = 0A0B0C0D ] || differs "the tag's block 0 is $block, expected 0A0B0C0D"
printf 'ModelA=350mA\r\n' | cmp -s - DefaultModuleFile.TXT ||
    differs "DefaultModuleFile.TXT is $(od -An -c DefaultModuleFile.TXT 2>&1 | tr -s ' '), expected ModelA=350mA\\r\\n"

expect_main_window_alone
shot=$out/final.png
import -window "$wid" "$shot"

expect_stamped_log_lines
expect_log_order "Current Writer Start" "Detect Button Click" \
    "ISO15693 protocol selected (Request=010D):0000" "Write Button Click" \
    "Write Button clicked,SelectModule=ModelA,Current=350mA" "Write iRet=0" \
    "Write block 0 (Request=0221000A0B0C0D),Response:80040078F000" "Read Button Click" \
    "Read iRet=0" "Read block 0 (Request=022000),Response:$read_answer"
log_lines | grep -E '^(Print Error|Exception)' >/dev/null &&
    differs "the log reports an error: $(log_lines | grep -E '^(Print Error|Exception)')"

# The label as Wine's PostScript driver sent it to CUPS: its text and page size.
mapfile -t jobs < <(new_jobs)
if [ "${#jobs[@]}" -ne 1 ]; then
    differs "${#jobs[@]} print jobs, expected 1: ${jobs[*]}"
fi
if [ "${#jobs[@]}" -ge 1 ]; then
    cp "$spool/${jobs[0]}" "$out/label.ps"
    why=$("$here/check_label_job.sh" "$out/label.ps" 350mA "$out/label.pdf") || differs "$why"
fi

finish "Windows end to end under Wine passed; final window: $shot"
