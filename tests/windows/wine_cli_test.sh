#!/usr/bin/env bash
# currentwriter-cli.exe under Wine against the simulated CR95HF.dll, from a copy of the program
# folder: list, detect, write, read, wrong use, a lifted tag, a label on the CUPS fixture's
# default queue (also with its DataMatrix code, decoded with dmtxread), and a Records setting
# naming a PostgreSQL server, which this build cannot use.
#
# Usage: wine_cli_test.sh PROGRAM_DIR
# Environment: WINEPREFIX (a prepared private prefix), CW_CUPS_ENV (the CUPS fixture's env file).
set -uo pipefail

[ $# -eq 1 ] || {
    echo "usage: $0 PROGRAM_DIR" >&2
    exit 2
}
program_dir=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
wine64=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=0

differs() {
    echo "DIFFERS: $*" >&2
    problems=$((problems + 1))
}

[ -f "${CW_CUPS_ENV:-}" ] || { echo "CW_CUPS_ENV does not name the CUPS fixture's env file" >&2; exit 1; }
# shellcheck source=/dev/null
. "$CW_CUPS_ENV"
export CUPS_SERVER CUPS_SERVERROOT

cp -a "$program_dir/." "$work/"
rm -rf "$work/LOG" "$work/DefaultModuleFile.TXT" "$work/cr95hf-sim.ini" "$work/cr95hf-sim.state"
sed -i '/^\[PRODUCTION\]/,$d' "$work/currentwriter.ini"
cd "$work" || exit 1
unset CR95HF_SIM_DIR

sim() { "$wine64" ./cr95hf-sim.exe "$@" </dev/null 2>/dev/null | tr -d '\r'; }
# cli ARGS...: runs the command line; sets status, out and err (CR LF made LF).
cli() {
    "$wine64" ./currentwriter-cli.exe "$@" </dev/null >"$work/.out" 2>"$work/.err"
    status=$?
    out=$(tr -d '\r' <"$work/.out")
    err=$(tr -d '\r' <"$work/.err")
}
# expect WHAT STATUS PATTERN: the last run's status, and its output matching PATTERN.
expect() {
    [ "$status" -eq "$2" ] || differs "$1: exit status $status, expected $2 (out: $out; err: $err)"
    grep -qE -- "$3" <<<"$out$err" || differs "$1: no '$3' in the output (out: $out; err: $err)"
}
log_lines() { cat LOG/*/currentwriter.txt 2>/dev/null | sed -E 's/^[0-9:]{12} //; s/\r$//'; }

sim reset >/dev/null

cli --json list
expect "list" 0 '^\{"command":"list","ok":true,"models":\[\{"model":"ModelA"'

cli --json detect
expect "detect" 0 '"command":"detect","ok":true'

cli --json --no-label write ModelA 700mA
expect "write" 0 '"ok":true,"model":"ModelA","current":"700mA","code":"0A0B0C1E".*"result":"pass","label":"skipped"'
[ "$(sim read 0)" = 0A0B0C1E ] || differs "write: block 0 is $(sim read 0), expected 0A0B0C1E"
printf 'ModelA=700mA\r\n' | cmp -s - DefaultModuleFile.TXT ||
    differs "write: the memory file is $(od -An -c DefaultModuleFile.TXT | tr -s ' ')"

cli --json read ModelA
expect "read" 0 '"command":"read","ok":true,"model":"ModelA","code":"0A0B0C1E","current":"700mA"'

# Wrong use sends nothing: the tag keeps its code.
cli --no-label write ModelA 9999mA
expect "unknown current" 2 '9999mA'
[ "$(sim read 0)" = 0A0B0C1E ] || differs "unknown current: block 0 changed to $(sim read 0)"

# A label on the default printer (the CUPS fixture's queue, through Wine's printing): one job,
# reading the current on a 70 x 35 mm page.
jobs() { ls "$CW_CUPS_SPOOL_DIR" 2>/dev/null | grep -x 'd[0-9]*-001'; }
before=$(jobs | wc -l)
cli --json write ModelA 350mA
expect "write with a label" 0 '"current":"350mA".*"label":"printed"'
for _ in $(seq 50); do
    [ "$(jobs | wc -l)" -gt "$before" ] && break
    sleep 0.2
done
if [ "$(jobs | wc -l)" -ne $((before + 1)) ]; then
    differs "write with a label: $(($(jobs | wc -l) - before)) print jobs reached $CW_CUPS_SPOOL_DIR, expected 1"
else
    job=$(jobs | tail -n 1)
    why=$("$here/check_label_job.sh" "$CW_CUPS_SPOOL_DIR/$job" 350mA "$work/label.pdf") ||
        differs "write with a label: $why"
fi
[ "$(sim read 0)" = 0A0B0C0D ] || differs "write with a label: block 0 is $(sim read 0), expected 0A0B0C0D"

# Production mode's label with its DataMatrix code ([PRINT] DataMatrix=1): libzint linked in,
# the code read back from the spooled job at a label printer's resolution as the tag's UID,
# model, current and code.
sim reset >/dev/null
before=$(jobs | wc -l)
printf 'DataMatrix=1\n[PRODUCTION]\nVerify=1\nRecords=records.db\n' >>currentwriter.ini
cli --json write ModelA 350mA
sed -i '/^DataMatrix=1$/,$d' currentwriter.ini
rm -f records.db
expect "write with a DataMatrix label" 0 '"current":"350mA".*"label":"printed"'
for _ in $(seq 50); do
    [ "$(jobs | wc -l)" -gt "$before" ] && break
    sleep 0.2
done
if [ "$(jobs | wc -l)" -ne $((before + 1)) ]; then
    differs "write with a DataMatrix label: $(($(jobs | wc -l) - before)) print jobs, expected 1"
else
    job=$(jobs | tail -n 1)
    why=$("$here/check_label_job.sh" "$CW_CUPS_SPOOL_DIR/$job" 350mA "$work/code.pdf") ||
        differs "write with a DataMatrix label: $why"
    pdftoppm -r 203 -gray -png -singlefile "$work/code.pdf" "$work/code"
    code=$(dmtxread -N1 -m 5000 "$work/code.png" 2>&1)
    grep -qxE '[0-9A-F]{16};ModelA;350mA;0A0B0C0D' <<<"$code" ||
        differs "write with a DataMatrix label: the code reads '$code', expected UID;ModelA;350mA;0A0B0C0D"
fi

# A default printer whose driver lists no paper of the label's size (the fixture's REFUSER has
# cups-pdf's papers only): the label is refused before anything is sent, the tag stays written.
# Wine takes the default printer from CUPS on each start.
sim reset >/dev/null
before=$(jobs | wc -l)
lpadmin -d REFUSER
cli --json write ModelA 350mA
lpadmin -d LABEL
expect "write with a paper the printer lacks" 1 '"result":"pass","label":"failed","reason":"label_failed","detail":"No label was printed: the printer \\"REFUSER\\" did not accept the page size.*the tag stays written'
[ "$(jobs | wc -l)" -eq "$before" ] || differs "write with a paper the printer lacks: a print job reached CUPS"
[ "$(sim read 0)" = 0A0B0C0D ] || differs "write with a paper the printer lacks: block 0 is $(sim read 0), expected 0A0B0C0D"

sim lift >/dev/null
cli --json --no-label write ModelA 700mA
expect "lifted tag" 1 '"ok":false'
sim lay >/dev/null 2>&1 || sim reset >/dev/null

log_lines | grep -qxF "Command line: --json --no-label write ModelA 700mA" ||
    differs "the log has no line for the command line's write: $(log_lines | tail -n 5)"

# The line's server cannot be used by this build: the operator and the log read why.
printf '[PRODUCTION]\nRecords=postgresql://station@line.example/acc\n' >>currentwriter.ini
cli --json --no-label write ModelA 700mA
expect "Records naming a server" 1 'not available in this build'
log_lines | grep -q 'not available in this build' ||
    differs "Records naming a server: the log does not say so: $(log_lines | tail -n 3)"

if [ "$problems" -gt 0 ]; then
    echo "FAIL: $problems difference(s)" >&2
    exit 1
fi
echo "command line under Wine passed"
