#!/usr/bin/env bash
# Production mode end to end: the built program with the demo settings (continuous mode,
# verify, records, duplicate guard) under a private X server, on the simulated reader board,
# printing to the CUPS test fixture. Devices are laid by cr95hf-sim alone, without a click:
# three new devices, then the first one again.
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

problems=()
differs() {
    problems+=("$*")
    echo "DIFFERS: $*" >&2
}
fail() {
    echo "FAIL: $*" >&2
    if declare -F show_evidence >/dev/null; then show_evidence; fi
    exit 1
}

for tool in Xvfb xdotool import convert pdfinfo pdftotext sqlite3; do
    command -v "$tool" >/dev/null ||
        fail "'$tool' is missing: scripts/setup.sh installs it."
done
for file in currentwriter currentwriter.ini logo.jpg libCR95HF.so cr95hf-sim; do
    [ -e "$program_dir/$file" ] || fail "the program folder $program_dir has no $file."
done
[ -f "${CW_CUPS_ENV:-}" ] ||
    fail "CW_CUPS_ENV does not name the CUPS fixture's env file; run this through ctest (fixture 'cups')."
# shellcheck source=/dev/null
. "$CW_CUPS_ENV"
export CUPS_SERVER CUPS_SERVERROOT
spool=$CW_CUPS_SPOOL_DIR

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
app=$work/program
app_pid=
xvfb_pid=

cleanup() {
    for pid in "$app_pid" "$xvfb_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

log_lines() {
    cat "$app"/LOG/*/currentwriter.txt 2>/dev/null |
        sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} //; s/\r$//'
}
records() { sqlite3 -separator ' ' "$app/records.db" "$1" 2>&1; }
show_evidence() {
    echo "screenshots kept in $out" >&2
    [ -d "$app/LOG" ] && {
        echo "--- operation log" >&2
        log_lines >&2
    }
    [ -f "$app/records.db" ] && {
        echo "--- records" >&2
        records "SELECT * FROM devices" >&2
    }
    [ -s "$work/app.out" ] && {
        echo "--- program output" >&2
        cat "$work/app.out" >&2
    }
}
poll() {
    local deadline=$((SECONDS + $1))
    shift
    while :; do
        "$@" && return 0
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}
log_has() { log_lines | grep -xF -- "$1" >/dev/null; }
log_count() { log_lines | grep -cxF -- "$1"; }
wait_log() { poll "${2:-15}" log_has "$1" || fail "the log never got the line \"$1\"."; }

# --- The program folder, with a fresh board, tag, memory and records. --------------------
mkdir -p "$app"
cp -a "$program_dir/." "$app/"
rm -rf "$app/LOG" "$app/DefaultModuleFile.TXT" "$app/cr95hf-sim.ini" "$app/cr95hf-sim.state" \
    "$app"/records.db*
cd "$app" || fail "cannot enter $app"
grep -qx 'AutoStart=1' currentwriter.ini || fail "the demo settings do not switch continuous mode on."
# The line runs ModelA / 700mA: the station remembers it from the last shift.
printf 'ModelA=700mA\r\n' >DefaultModuleFile.TXT
unset CR95HF_SIM_DIR
./cr95hf-sim reset >/dev/null || fail "cr95hf-sim reset failed."

display=
for n in $(seq 81 89); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
    xvfb_pid=$!
    if poll 10 env DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 &&
        kill -0 "$xvfb_pid" 2>/dev/null; then
        display=:$n
        break
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
done
[ -n "$display" ] || fail "no X server could be started on :81 to :89."
export DISPLAY=$display
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"

spool_jobs() {
    local job
    for job in "$spool"/d[0-9][0-9][0-9][0-9][0-9]-001; do
        [ -e "$job" ] && basename "$job"
    done | sort
}
jobs_before=$(spool_jobs)
new_jobs() { comm -13 <(printf '%s\n' "$jobs_before") <(spool_jobs) | grep .; }
job_count() { new_jobs | wc -l; }
jobs_at_least() { [ "$(job_count)" -ge "$1" ]; }

# --- The program starts, detects the reader and writes the tag lying on it. -------------
env -u LPDEST -u PRINTER QT_QPA_PLATFORM=xcb ./currentwriter >"$work/app.out" 2>&1 &
app_pid=$!
wid=$(timeout 10 xdotool search --sync --name '^Current Writer$' | head -n 1)
[ -n "$wid" ] || fail "no window titled \"Current Writer\" appeared within 10 s."
geometry=$(xdotool getwindowgeometry "$wid" | tr -s ' ' | tr '\n' ' ')
case $geometry in
*"Geometry: 407x530 "*) ;;
*) differs "the window is not 407x530 (the original size and the production band): $geometry" ;;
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
import -window "$wid" "$out/01-three-devices.png"

# --- The first device again: refused, not written, no label. ------------------------------
./cr95hf-sim lift >/dev/null
wait_log "Tag lifted"
poll 10 eval '[ "$(log_count "Tag lifted")" -ge 3 ]' || differs "the lifts were not all logged."
# The board has one tag memory: blank it, so that a write would show.
./cr95hf-sim set uid "${uids[0]}" >/dev/null
./cr95hf-sim write 0 00000000 >/dev/null
./cr95hf-sim lay >/dev/null
duplicate() { [ "$(records "SELECT count(*) FROM devices WHERE result = 'duplicate'")" = 1 ]; }
poll 15 duplicate || differs "the first device laid again left no duplicate row."
[ "$(./cr95hf-sim read 0)" = 00000000 ] || differs "the duplicate was written: block 0 = $(./cr95hf-sim read 0)"
sleep 1 # a label would be handed to lp within this time
[ "$(job_count)" -eq 3 ] || differs "$(job_count) labels after the duplicate, expected 3."
import -window "$wid" "$out/02-duplicate.png"
status=$(convert "$out/02-duplicate.png" -format '%[hex:p{383,348}]' info: | cut -c1-6 | tr a-f A-F)
[ "$status" = FFFF00 ] || differs "the write's status line is $status after the duplicate, expected yellow FFFF00."

# --- The records, read with the SQLite client. --------------------------------------------
[ "$(records 'PRAGMA journal_mode')" = wal ] || differs "the records are not in WAL mode."
columns=$(records "SELECT group_concat(name, ',') FROM pragma_table_info('devices')")
[ "$columns" = "id,time,station,model,current,code,uid,result,detail" ] ||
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
for job in $(new_jobs); do
    text=$(pdftotext "$spool/$job" - 2>&1 | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//')
    [ "$text" = 700mA ] || differs "print job $job reads '$text', expected '700mA'"
done

boxes=$(xdotool search --onlyvisible --class currentwriter 2>/dev/null | grep -vx "$wid")
[ -z "$boxes" ] || {
    import -window root "$out/error-box.png"
    differs "a further window is open (an error box?), see $out/error-box.png"
}
kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself during the test."
kill "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=

if ((${#problems[@]})); then
    echo "FAIL: ${#problems[@]} difference(s):" >&2
    printf '  - %s\n' "${problems[@]}" >&2
    show_evidence
    exit 1
fi
echo "production end to end passed; screenshots in $out"
