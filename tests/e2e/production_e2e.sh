#!/usr/bin/env bash
# Production mode end to end: the built program with the demo settings (continuous mode,
# verify, records, duplicate guard) under a private X server, on the simulated reader board,
# printing to the CUPS test fixture. Devices are laid by cr95hf-sim alone, without a click:
# three new devices, then the first one again. The labels carry a DataMatrix code, read back
# from the printed PDF.
#
# Usage: production_e2e.sh PROGRAM_DIR OUTPUT_DIR
# Environment: CW_CUPS_ENV and the CUPS client variables from the "cups" test fixture.
set -uo pipefail

[ $# -eq 2 ] || {
    echo "usage: $0 PROGRAM_DIR OUTPUT_DIR" >&2
    exit 2
}
program_dir=$1
out=$2

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
app=$work/program
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP

need Xvfb xdotool import convert pdfinfo pdftotext pdftoppm dmtxread sqlite3
use_cups_fixture

records() { sqlite3 -separator ' ' "$app/records.db" "$1" 2>&1; }
more_evidence() {
    if [ -f "$app/records.db" ]; then
        echo "--- records" >&2
        records "SELECT * FROM devices" >&2
    fi
}
log_count() { log_lines | grep -cxF -- "$1"; }

# --- The program folder, with a fresh board, tag, memory and records. --------------------
fresh_program_copy currentwriter currentwriter.ini logo.jpg libCR95HF.so cr95hf-sim
grep -qx 'AutoStart=1' currentwriter.ini || fail "the demo settings do not switch continuous mode on."
# Traceable labels: the device's DataMatrix code beside the current.
sed -i 's/^Font_Size=12/Font_Size=12\nDataMatrix=1/' currentwriter.ini
grep -qx 'DataMatrix=1' currentwriter.ini || fail "DataMatrix=1 could not be added to the settings."
# The line runs ModelA / 700mA: the station remembers it from the last shift.
printf 'ModelA=700mA\r\n' >DefaultModuleFile.TXT
unset CR95HF_SIM_DIR
./cr95hf-sim reset >/dev/null || fail "cr95hf-sim reset failed."

start_xvfb
jobs_before=$(spool_jobs)

# --- The program starts, detects the reader and writes the tag lying on it. -------------
launch_program
geometry=$(xdotool getwindowgeometry "$wid" | tr -s ' ' | tr '\n' ' ')
case $geometry in
*"Geometry: 1024x768 "*) ;;
*) differs "the window does not fill the 1024x768 screen (the controls, the production band and the result panel beside them): $geometry" ;;
esac

uids=(E004010012345678 E004010012345679 E00401001234567A)
written() { # UID: written, verified and labelled
    log_has "Auto Write, UID=$1,SelectModule=ModelA,Current=700mA" &&
        [ "$(records "SELECT count(*) FROM devices WHERE uid = '$1' AND result = 'pass'")" = 1 ]
}
poll 20 written "${uids[0]}" || fail "the tag on the reader at start-up was not written."
poll 15 jobs_at_least 1 || fail "no label after the first automatic write."
for uid in "${uids[@]:1}"; do
    ./cr95hf-sim next >/dev/null || fail "cr95hf-sim next failed."
    poll 15 written "$uid" || fail "the device $uid was not written by itself."
    [ "$(./cr95hf-sim read 0)" = 0A0B0C1E ] || differs "device $uid has block 0 = $(./cr95hf-sim read 0)"
done
poll 15 jobs_at_least 3 || differs "$(job_count) labels after three devices, expected 3."
screenshot three-devices

# --- The first device again: refused, not written, no label. ------------------------------
./cr95hf-sim lift >/dev/null
wait_log "Tag lifted" 15
lifts_at_least() { [ "$(log_count "Tag lifted")" -ge "$1" ]; }
poll 10 lifts_at_least 3 || differs "the lifts were not all logged."
# The board has one tag memory: blank it, so that a write would show.
./cr95hf-sim set uid "${uids[0]}" >/dev/null
./cr95hf-sim write 0 00000000 >/dev/null
./cr95hf-sim lay >/dev/null
duplicate() { [ "$(records "SELECT count(*) FROM devices WHERE result = 'duplicate'")" = 1 ]; }
poll 15 duplicate || differs "the first device laid again left no duplicate row."
[ "$(./cr95hf-sim read 0)" = 00000000 ] || differs "the duplicate was written: block 0 = $(./cr95hf-sim read 0)"
sleep 1 # a label would be handed to lp within this time
[ "$(job_count)" -eq 3 ] || differs "$(job_count) labels after the duplicate, expected 3."
screenshot duplicate
status=$(colour_of WriteResult)
[ "$status" = FFFF00 ] || differs "the write's status line is $status after the duplicate, expected yellow FFFF00."

# --- The records, read with the SQLite client. --------------------------------------------
[ "$(records 'PRAGMA journal_mode')" = wal ] || differs "the records are not in WAL mode."
columns=$(records "SELECT group_concat(name, ',') FROM pragma_table_info('devices')")
[ "$columns" = "id,time,station,model,current,code,uid,result,detail,work_order" ] ||
    differs "table devices has the columns $columns"
expected_rows="ModelA 700mA 0A0B0C1E ${uids[0]} pass
ModelA 700mA 0A0B0C1E ${uids[1]} pass
ModelA 700mA 0A0B0C1E ${uids[2]} pass
ModelA 700mA 0A0B0C1E ${uids[0]} duplicate"
rows=$(records 'SELECT model, "current", code, uid, result FROM devices ORDER BY id')
[ "$rows" = "$expected_rows" ] || differs "the records are:
$rows
expected:
$expected_rows"
bad_times=$(records "SELECT count(*) FROM devices WHERE time NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z'")
[ "$bad_times" = 0 ] || differs "$bad_times record times are not UTC YYYY-MM-DDTHH:MM:SS.mmmZ"
[ "$(records "SELECT count(DISTINCT station) FROM devices WHERE station <> ''")" = 1 ] ||
    differs "the records do not all name the station"

# --- The log: laid, written with its UID, verified. ---------------------------------------
for uid in "${uids[@]}"; do
    log_has "Tag laid, UID=$uid" || differs "the log lacks \"Tag laid, UID=$uid\""
done
[ "$(log_lines | grep -c '^Verify block 0 (Request=2220')" -eq 3 ] ||
    differs "the log has $(log_lines | grep -c '^Verify block 0 (Request=2220') verify lines, expected 3"
log_lines | grep -E '^(Error|Print Error|Record Error|Exception)' >/dev/null &&
    differs "the log reports an error: $(log_lines | grep -E '^(Error|Print Error|Record Error|Exception)')"
[ "$(log_count "Detect Button Click")" -eq 1 ] || differs "the detection did not run exactly once."

# --- The labels. -----------------------------------------------------------------------------
codes=()
for job in $(new_jobs); do
    text=$(pdftotext "$spool/$job" - 2>&1 | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//')
    [ "$text" = 700mA ] || differs "print job $job reads '$text', expected '700mA'"
    # At 203 dpi, a common label printer's resolution: what a scanner would see.
    pdftoppm -r 203 -gray -png -singlefile "$spool/$job" "$out/label-$job" ||
        differs "print job $job could not be rasterised"
    codes+=("$(dmtxread -N1 -m 5000 "$out/label-$job.png" 2>&1)")
done
expected_codes="${uids[0]};ModelA;700mA;0A0B0C1E
${uids[1]};ModelA;700mA;0A0B0C1E
${uids[2]};ModelA;700mA;0A0B0C1E"
decoded=$(printf '%s\n' "${codes[@]}" | sort)
[ "$decoded" = "$expected_codes" ] || differs "the labels' DataMatrix codes read:
$decoded
expected:
$expected_codes"

expect_main_window_alone
finish "production end to end passed; screenshots in $out"
