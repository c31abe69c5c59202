#!/usr/bin/env bash
# A production station on a PC/SC reader with Profile=auto and UidOrder=auto (the
# defaults): the command line writes a device through the "pcscd" fixture's virtual reader
# giving GET DATA's UID most significant byte first, then one through a reader that takes
# only the transparent exchange. The records and the log must carry each UID with E0 first.
#
# Usage: pcsc_auto_e2e.sh PROGRAM_DIR CARD_PROGRAM
# Environment: CW_PCSC_DIR from the "pcscd" fixture.
set -uo pipefail

[ $# -eq 2 ] || {
    echo "usage: $0 PROGRAM_DIR CARD_PROGRAM" >&2
    exit 2
}
program_dir=$1
card_program=$2
fail() {
    echo "pcsc_auto_e2e: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app=$work/program

command -v sqlite3 >/dev/null || fail "sqlite3 is missing."
[ -f "${CW_PCSC_DIR:-}/pcscd.env" ] ||
    fail "CW_PCSC_DIR does not name the pcscd fixture; run this through ctest (fixture 'pcscd')."
# shellcheck source=/dev/null
. "$CW_PCSC_DIR/pcscd.env"
export PCSCLITE_CSOCK_NAME
card() { "$card_program" ctl "$CW_PCSC_DIR/card" "$@" >/dev/null || fail "card $*: refused"; }

mkdir -p "$app"
cp -a "$program_dir/." "$app/"
rm -rf "$app/LOG" "$app/DefaultModuleFile.TXT" "$app"/records.db* "$app/pcsc-reader.ini"
cd "$app" || fail "cannot enter $app"
sed -i 's/^\[SYSTEM\]\r\?$/&\nReaderLibrary=libCR95HF-pcsc.so/' currentwriter.ini
grep -q '^\[PRODUCTION\]' currentwriter.ini || fail "the demo settings have no [PRODUCTION] section."
printf '[PCSC]\nReader=Virtual PCD 00 00\n' >pcsc-reader.ini

# write MODE UID_ORDER UID: one device through the command line.
write() {
    card reset
    card mode "$1"
    card uid-order "$2"
    card uid "$3"
    card lift
    card lay
    local output status
    for _ in $(seq 50); do # pcscd sees the card again within its polling interval
        output=$(./currentwriter-cli --json --no-label write ModelA 700mA 2>&1)
        status=$?
        [ $status -eq 0 ] && break
        sleep 0.1
    done
    [ $status -eq 0 ] || fail "write through $1 failed ($status): $output"
    grep -qF "\"uid\":\"$3\"" <<<"$output" || fail "write through $1 reports another UID: $output"
    [ "$("$card_program" ctl "$CW_PCSC_DIR/card" read 0)" = 0A0B0C1E ] ||
        fail "block 0 through $1 is not the code"
    [ "$(sqlite3 records.db "SELECT count(*) FROM devices WHERE uid = '$3' AND result = 'pass'")" = 1 ] ||
        fail "no passed record with UID $3: $(sqlite3 records.db 'SELECT uid, result FROM devices')"
    grep -rqF "$3" LOG || fail "the log does not name UID $3"
}

write storage-block msb-first E004010012345678
write transparent lsb-first E004010012345679
rows=$(sqlite3 -list records.db "SELECT group_concat(uid, ' ') FROM (SELECT uid FROM devices WHERE result = 'pass' ORDER BY id)")
[ "$rows" = "E004010012345678 E004010012345679" ] || fail "records hold: $rows"
card reset
echo "PC/SC with Profile=auto passed: records $rows"
