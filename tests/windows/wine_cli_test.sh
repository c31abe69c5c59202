#!/usr/bin/env bash
# currentwriter-cli.exe under Wine against the simulated CR95HF.dll, from a copy of the program
# folder: list, detect, write, read, wrong use, a lifted tag, a label on the CUPS fixture's
# default queue (also with its DataMatrix code, decoded with dmtxread), and the line's
# PostgreSQL server over TLS (a build without libpq: a Records setting naming a server, which
# it cannot use).
#
# Usage: wine_cli_test.sh PROGRAM_DIR
# Environment: WINEPREFIX (a prepared private prefix), CW_CUPS_ENV (the CUPS fixture's env file),
#   CW_PG_ENV (the pg.env of tests/support/pg-start.sh DIR PORT --ssl; unset for a build
#   without libpq).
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

if [ -z "${CW_PG_ENV:-}" ]; then
    # A build without libpq cannot use the line's server: the operator and the log read why.
    printf '[PRODUCTION]\nRecords=postgresql://station@line.example/acc\n' >>currentwriter.ini
    cli --json --no-label write ModelA 700mA
    expect "Records naming a server" 1 'not available in this build'
    log_lines | grep -q 'not available in this build' ||
        differs "Records naming a server: the log does not say so: $(log_lines | tail -n 3)"
else
    # The line's server over TCP with TLS (the fixture takes no other TCP connection): the
    # administrator's table, a write recorded there, the same tag refused by the duplicate guard
    # and recorded so; then verify-full: a server whose certificate the station cannot check gets
    # no row, and with its root certificate the waiting row arrives once.
    # shellcheck source=/dev/null
    . "$CW_PG_ENV"
    admin() { PGOPTIONS='-c client_min_messages=warning' psql -X -q -At -h "$CW_PG_HOST" -p "$CW_PG_PORT" -U postgres "$@"; }
    rows() { admin -d wine_acc -c "SELECT model || ';' || current || ';' || code || ';' || result FROM devices ORDER BY id" | tr '\n' ' '; }
    admin -d postgres -c 'DROP DATABASE IF EXISTS wine_acc WITH (FORCE)' -c 'CREATE DATABASE wine_acc'
    admin -d wine_acc -v station=cw_station -f "$here/../../docs/records-postgres.sql" >/dev/null 2>&1
    admin -d wine_acc -c 'GRANT USAGE ON SEQUENCE devices_id_seq TO cw_station'
    server="postgresql://cw_station@$CW_PG_HOST:$CW_PG_PORT/wine_acc"
    production() { sed -i '/^\[PRODUCTION\]/,$d' currentwriter.ini; printf '[PRODUCTION]\nDuplicateGuard=1\nRecords=%s\n' "$1" >>currentwriter.ini; }
    sim reset >/dev/null
    production "$server?sslmode=require"
    cli --json --no-label write ModelA 700mA
    expect "write recorded on the server" 0 '"result":"pass"'
    [ "$(rows)" = "ModelA;700mA;0A0B0C1E;pass " ] ||
        differs "write recorded on the server: the server holds '$(rows)'"
    cli --json --no-label write ModelA 700mA
    expect "the same tag again" 3 '"reason":"duplicate"'
    [ "$(rows)" = "ModelA;700mA;0A0B0C1E;pass ModelA;700mA;0A0B0C1E;duplicate " ] ||
        differs "the same tag again: the server holds '$(rows)'"

    admin -d wine_acc -c 'TRUNCATE devices'
    rm -f records-pending.db
    sim reset >/dev/null
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=other -keyout "$work/other.key" \
        -out other.crt >/dev/null 2>&1
    cp "$CW_PG_ROOT_CERT" root.crt
    production "$server?sslmode=verify-full&sslrootcert=other.crt"
    cli --json --no-label write ModelA 350mA
    [ -z "$(rows)" ] || differs "verify-full with another root certificate: the server got '$(rows)'"
    production "$server?sslmode=verify-full&sslrootcert=root.crt"
    cli --json --no-label write ModelA 350mA
    expect "verify-full with the server's root certificate" 3 '"reason":"duplicate"'
    [ "$(rows)" = "ModelA;350mA;0A0B0C0D;pass ModelA;350mA;0A0B0C0D;duplicate " ] ||
        differs "verify-full with the server's root certificate: the server holds '$(rows)'"
fi

if [ "$problems" -gt 0 ]; then
    echo "FAIL: $problems difference(s)" >&2
    exit 1
fi
echo "command line under Wine passed"
