#!/usr/bin/env bash
# The program on a PC/SC reader end to end: a copy of the built program folder with
# [SYSTEM] ReaderLibrary set to the PC/SC reader library, the "pcscd" fixture's virtual
# reader and card, the "cups" fixture's PDF printer, a private X server and real clicks.
# Detect, choose ModelA / 700mA, write (one label), read, then a write with the tag lifted
# ("Write Fail", no label).
#
# Usage: pcsc_e2e.sh PROGRAM_DIR CARD_PROGRAM OUTPUT_DIR
#   PROGRAM_DIR   the built program folder (currentwriter, its ini, logo, libCR95HF-pcsc.so)
#   CARD_PROGRAM  pcsc-virtual-card, to steer the card
#   OUTPUT_DIR    where the screenshots are kept (made afresh on each run)
# Environment: CW_PCSC_DIR from the "pcscd" fixture (its pcscd.env names the socket); CW_CUPS_ENV and
# the CUPS client variables from the "cups" fixture.
set -uo pipefail

[ $# -eq 3 ] || {
    echo "usage: $0 PROGRAM_DIR CARD_PROGRAM OUTPUT_DIR" >&2
    exit 2
}
program_dir=$1
card_program=$2
out=$3
work=$(mktemp -d)
app=$work/program
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP

need Xvfb xdotool import convert pdftotext
for file in currentwriter currentwriter.ini logo.jpg libCR95HF-pcsc.so; do
    [ -e "$program_dir/$file" ] || fail "the program folder $program_dir has no $file."
done
if [ ! -f "${CW_PCSC_DIR:-}/pcscd.env" ]; then
    fail "CW_PCSC_DIR does not name the pcscd fixture; run this through ctest (fixture 'pcscd')."
fi
# shellcheck source=/dev/null
. "$CW_PCSC_DIR/pcscd.env"
export PCSCLITE_CSOCK_NAME
use_cups_fixture
card() { "$card_program" ctl "$CW_PCSC_DIR/card" "$@"; }

rm -rf "$out"
mkdir -p "$out"

# --- The copy of the program folder, switched to the PC/SC library; a blank card. -------
mkdir -p "$app"
cp -a "$program_dir/." "$app/"
rm -rf "$app/LOG" "$app/DefaultModuleFile.TXT"
cd "$app" || fail "cannot enter $app"
# The simulated board stays in the folder: only the setting may take the tool away from it.
sed -i 's/^\[SYSTEM\]\r\?$/&\nReaderLibrary=libCR95HF-pcsc.so/' currentwriter.ini
grep -qx 'ReaderLibrary=libCR95HF-pcsc.so' currentwriter.ini || fail "could not set ReaderLibrary."
# An original station: the demo's production section (the file's last) goes.
sed -i '/^\[PRODUCTION\]/,$d' currentwriter.ini
printf '[PCSC]\nReader=Virtual PCD 00 00\nAddressing=block\nUidOrder=lsb-first\n' >pcsc-reader.ini
card reset || fail "the virtual card does not answer its control socket."
[ "$(card read 0)" = 00000000 ] || fail "block 0 is not blank after reset."

start_xvfb
jobs_before=$(spool_jobs)
start_program

wait_log "Current Writer Start"
colours startup Detect=808080 WriteResult=808080 ReadResult=808080

# 1. Detect Product, through pcscd: the reader's name stands as the MCU version.
click 92 25
wait_log "ISO15693 protocol selected (Request=010D):0000"
colours detected Detect=008000

# 2. ModelB first, so that the write proves the clicks chose ModelA; then 700mA.
choose 292 111 1 3
choose 292 111 0 3
choose 336 314 1 3

# 3. Write Data: the card's block 0 changes and one label is printed.
click 92 299
wait_log "Write block 0 (Request=0221000A0B0C1E),Response:80040078F000"
poll 15 jobs_at_least 1 || fail "no print job reached $spool after the write."
[ "$(card read 0)" = 0A0B0C1E ] || differs "the card's block 0 is $(card read 0), expected 0A0B0C1E"

# 4. Read Data.
click 92 184
read_answer=8008000A0B0C1E$(crc16 00 0A 0B 0C 1E)00
wait_log "Read block 0 (Request=022000),Response:$read_answer"
colours written-and-read Detect=008000 WriteResult=008000 ReadResult=008000

# 5. The tag lifted off the reader: the write fails, in red, nothing is printed and the
#    card keeps its block.
card lift || fail "the card could not be lifted."
card write 0 0A0B0C0D
click 92 299
wait_log "Error : Write block 0 (Request=0221000A0B0C1E) Fail:8700"
colours write-failed Detect=008000 WriteResult=FF0000 ReadResult=008000
sleep 1 # a label would be handed to lp within this time
[ "$(job_count)" -eq 1 ] ||
    differs "$(job_count) print jobs after the failed write, expected 1: $(new_jobs | tr '\n' ' ')"
[ "$(card read 0)" = 0A0B0C0D ] || differs "the lifted card's block 0 changed to $(card read 0)"

expect_main_window_alone
screenshot final

expect_log_order \
    "Current Writer Start" \
    "Reader library loaded: $app/libCR95HF-pcsc.so" \
    "Detect Button Click" \
    "Get DLL version:CR95HF PC/SC reader library 1.0" \
    "DEMO-CR95HF-A is connected and USBhandle check OK." \
    "MCU version:Virtual PCD 00 00" \
    "Echo command answer:5500" \
    "ISO15693 protocol selected (Request=010D):0000" \
    "Write Button Click" \
    "Write iRet=0" \
    "Write block 0 (Request=0221000A0B0C1E),Response:80040078F000" \
    "Read Button Click" \
    "Read iRet=0" \
    "Read block 0 (Request=022000),Response:$read_answer" \
    "Write Button Click" \
    "Write iRet=0" \
    "Error : Write block 0 (Request=0221000A0B0C1E) Fail:8700"

# The one label, as the program sent it.
mapfile -t jobs < <(new_jobs)
if [ "${#jobs[@]}" -eq 1 ]; then
    text=$(pdftotext "$spool/${jobs[0]}" - 2>&1 | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//')
    [ "$text" = 700mA ] || differs "the label reads '$text', expected '700mA'"
fi

finish "PC/SC end to end passed; final window: $shot"
