#!/usr/bin/env bash
# An operator's shift end to end: the built program, run from a copy of its folder under a
# private X server with the simulated reader board, printing to the CUPS test fixture, driven
# by real mouse clicks. Detect, choose ModelA / 700mA, write, read, reprint by the logo, then
# a write with the tag lifted off the reader.
#
# Usage: operator_e2e.sh PROGRAM_DIR OUTPUT_DIR
#   PROGRAM_DIR  the built program folder (currentwriter, its ini, logo, libCR95HF.so, cr95hf-sim)
#   OUTPUT_DIR   where the screenshots are kept (made afresh on each run)
# Environment: CW_CUPS_ENV and the CUPS client variables from the "cups" test fixture.
set -uo pipefail

[ $# -eq 2 ] || {
    echo "usage: $0 PROGRAM_DIR OUTPUT_DIR" >&2
    exit 2
}
program_dir=$1
out=$2

work=$(mktemp -d)
app=$work/program
# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP

for tool in Xvfb xdotool import convert pdfinfo pdftotext; do
    command -v "$tool" >/dev/null ||
        fail "'$tool' is missing: this test needs xvfb, xdotool, imagemagick and poppler-utils (scripts/setup.sh installs them)."
done
use_cups_fixture

rm -rf "$out"
mkdir -p "$out"

# --- The copy of the program folder, with a fresh board, tag and memory. ------------------
fresh_program_copy currentwriter currentwriter.ini logo.jpg libCR95HF.so cr95hf-sim
# An original station: the demo's production section (the file's last) goes.
sed -i '/^\[PRODUCTION\]/,$d' currentwriter.ini
unset CR95HF_SIM_DIR # the simulator keeps its files beside itself, in this copy
./cr95hf-sim reset >/dev/null || fail "cr95hf-sim reset failed."
[ "$(./cr95hf-sim read 0)" = 00000000 ] || fail "block 0 is not blank after reset: $(./cr95hf-sim read 0)."

start_xvfb

# --- The program. ------------------------------------------------------------------------
jobs_before=$(spool_jobs)
start_program

# The window is up once it has painted its gray status lines; clicks before that are lost.
wait_log "Current Writer Start"
colours startup Detect=808080 WriteResult=808080 ReadResult=808080
((${#problems[@]} == 0)) || fail "the window did not show its status lines in gray."

# 1. Detect Product.
click 92 25
wait_log "ISO15693 protocol selected (Request=010D):0000"
colours detected Detect=008000

# 2. ModelB first, so that the write proves the clicks chose ModelA; then 700mA.
model_xy=(292 111)   # ModeComboBox: Panel3 (y 89) + (192,11,200x22)
current_xy=(336 314) # CurrentComboBox: Panel5 (y 258) + (277,47,118x19)
choose "${model_xy[@]}" 1 3
choose "${model_xy[@]}" 0 3
choose "${current_xy[@]}" 1 3

# 3. Write Data: one label is printed.
click 92 299
wait_log "Write block 0 (Request=0221000A0B0C1E),Response:80040078F000"
poll 15 jobs_at_least 1 || fail "no print job reached $spool after the write."

# 4. Read Data.
click 92 184 # ReadButton: Panel4 (y 142) + (8,9,169x66)
read_answer=8008000A0B0C1E$(crc16 00 0A 0B 0C 1E)00
wait_log "Read block 0 (Request=022000),Response:$read_answer"
colours written-and-read Detect=008000 WriteResult=008000 ReadResult=008000

# 5. The logo: the last label again.
click 200 415
wait_log "RePrint : 700mA"
poll 15 jobs_at_least 2 || fail "the reprint sent no second print job to $spool."

block=$(./cr95hf-sim read 0)
[ "$block" = 0A0B0C1E ] || differs "the tag's block 0 is $block, expected 0A0B0C1E"
printf 'ModelA=700mA\r\n' | cmp -s - DefaultModuleFile.TXT ||
    differs "DefaultModuleFile.TXT is $(od -An -c DefaultModuleFile.TXT 2>&1 | tr -s ' '), expected ModelA=700mA\\r\\n"

# 6. The tag lifted off the reader: the write fails, in red, and nothing is printed.
./cr95hf-sim lift >/dev/null || fail "cr95hf-sim lift failed."
click 92 299
wait_log "Error : Write block 0 (Request=0221000A0B0C1E) Fail:8700"
colours write-failed Detect=008000 WriteResult=FF0000 ReadResult=008000
sleep 1 # a label would be handed to lp within this time
[ "$(job_count)" -eq 2 ] ||
    differs "$(job_count) print jobs after the failed write, expected 2: $(new_jobs | tr '\n' ' ')"
# A failed write still moves the model's line to the top: the same single line here.
printf 'ModelA=700mA\r\n' | cmp -s - DefaultModuleFile.TXT ||
    differs "after the failed write DefaultModuleFile.TXT is $(od -An -c DefaultModuleFile.TXT 2>&1 | tr -s ' ')"

# --- No error box may have come up, and the program is still running. --------------------
expect_main_window_alone
shot=$out/final.png
import -window "$wid" "$shot"

# --- The operation log: every line stamped and ended by CR LF, the expected ones in order. -
expect_stamped_log_lines
expected=(
    "Current Writer Start"
    "Detect Button Click"
    "ISO15693 protocol selected (Request=010D):0000"
    "Write Button Click"
    "Write Button clicked,SelectModule=ModelA,Current=700mA"
    "Write iRet=0"
    "Write block 0 (Request=0221000A0B0C1E),Response:80040078F000"
    "Read Button Click"
    "Read iRet=0"
    "Read block 0 (Request=022000),Response:$read_answer"
    "RePrint : 700mA"
    "Write Button Click"
    "Write Button clicked,SelectModule=ModelA,Current=700mA"
    "Write iRet=0"
    "Error : Write block 0 (Request=0221000A0B0C1E) Fail:8700"
)
expect_log_order "${expected[@]}"
[ "$(log_lines | grep -c '^Write Button Click$')" -eq 2 ] ||
    differs "the log has $(log_lines | grep -c '^Write Button Click$') \"Write Button Click\" lines, expected 2"
log_lines | grep -E '^(Print Error|Exception)' >/dev/null && differs "the log reports an error: $(log_lines | grep -E '^(Print Error|Exception)')"

# --- The two labels, as the program sent them and as the PDF printer produced them. ------
label_ok() { # FILE WHAT
    local info size text
    info=$(pdfinfo "$1" 2>&1) || {
        differs "$2 is not a readable PDF: $info"
        return
    }
    size=$(sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p' <<<"$info")
    awk -v s="$size" 'BEGIN { split(s, a, " "); exit !((a[1] - 198) ^ 2 <= 0.25 && (a[2] - 99) ^ 2 <= 0.25) }' ||
        differs "$2 has the page size '$size' pt, expected 198 x 99"
    [ "$(sed -n 's/^Pages: *//p' <<<"$info")" = 1 ] || differs "$2 does not have exactly one page"
    if [ "$3" = text ]; then
        text=$(pdftotext "$1" - 2>&1 | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//')
        [ "$text" = 700mA ] || differs "$2 reads '$text', expected '700mA'"
    fi
}
printer_output() {
    local file
    for file in "$CW_CUPS_PDF_DIR"/*-job_"$1".pdf; do
        [ -e "$file" ] && pdfinfo "$file" >/dev/null 2>&1 && printed=$file && return 0
    done
    return 1
}
mapfile -t jobs < <(new_jobs)
[ "${#jobs[@]}" -eq 2 ] || differs "${#jobs[@]} print jobs, expected 2 (the write and the reprint): ${jobs[*]}"
for job in "${jobs[@]}"; do
    label_ok "$spool/$job" "print job $job" text
    id=${job#d}
    id=$((10#${id%-001}))
    # cups-pdf names its file after the job and writes it empty first.
    printed=
    if poll 15 printer_output "$id"; then
        label_ok "$printed" "the printer's output of job $id" size-only
    else
        differs "the PDF printer produced nothing for job $id in $CW_CUPS_PDF_DIR"
    fi
done

# --- Closing: the program ends by its pid (no window manager to ask it to close). ---------
finish "operator end to end passed; final window: $shot"
