#!/usr/bin/env bash
# The stations' installer under Wine, in a prefix of its own: a silent install (the programs in
# Program Files without any CR95HF.dll, the station's files in ProgramData, a Start menu entry),
# the window's start, a write with the command line through the simulated CR95HF.dll copied in as an engineer puts
# the vendor's, an upgrade to a higher version that keeps every station file (an edited settings
# file too), and an uninstall that keeps the records, the log and the settings.
#
# Usage: wine_msi_test.sh MSI UPGRADE_MSI PROGRAM_DIR PREFIX
#   MSI, UPGRADE_MSI  the installer and one of a higher version (scripts/msi.sh --version)
#   PROGRAM_DIR       the build's program folder (the simulated CR95HF.dll and cr95hf-sim.exe)
#   PREFIX            the Wine prefix to make afresh
set -uo pipefail

[ $# -eq 4 ] || {
    echo "usage: $0 MSI UPGRADE_MSI PROGRAM_DIR PREFIX" >&2
    exit 2
}
msi=$(realpath "$1") upgrade=$(realpath "$2") program_dir=$(realpath "$3")
export WINEPREFIX=$(realpath -m "$4")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY CR95HF_SIM_DIR
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
problems=0
differs() {
    echo "DIFFERS: $*" >&2
    problems=$((problems + 1))
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$wineserver" -k 2>/dev/null
rm -rf "$WINEPREFIX"
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine64" cmd /c exit </dev/null >/dev/null 2>&1
"$wineserver" -p
programs="$WINEPREFIX/drive_c/Program Files/CurrentWriter"
station="$WINEPREFIX/drive_c/ProgramData/CurrentWriter"
# msiexec takes Windows paths.
winpath() { echo "Z:${1//\//\\}"; }
msiexec() { "$wine64" msiexec "$@" </dev/null >/dev/null 2>&1; }

# 1. Install.
msiexec /i "$(winpath "$msi")" /qn || fail "msiexec /i $msi failed (status $?)."
for file in currentwriter.exe currentwriter-cli.exe currentwriter-bridge32.exe currentwriter.paths; do
    [ -f "$programs/$file" ] || differs "install: $file is not in Program Files"
done
[ -e "$programs/CR95HF.dll" ] && differs "install: the installer put a CR95HF.dll in Program Files"
for file in currentwriter.ini logo.jpg; do
    [ -f "$station/$file" ] || differs "install: $file is not in ProgramData\\CurrentWriter"
done
find "$WINEPREFIX/drive_c" -iname 'Current Writer.lnk' | grep -q . ||
    differs "install: no Start menu entry"

# 2. The engineer's reader library (here the simulated board), then a write: its log, memory
# file and record go to ProgramData.
cp "$program_dir/CR95HF.dll" "$program_dir/cr95hf-sim.exe" "$programs/"
sim() { (cd "$programs" && "$wine64" ./cr95hf-sim.exe "$@" </dev/null 2>/dev/null | tr -d '\r'); }
sim reset >/dev/null
out=$(cd /tmp && "$wine64" "C:\\Program Files\\CurrentWriter\\currentwriter-cli.exe" --json --no-label \
    write ModelA 350mA </dev/null 2>&1 | tr -d '\r')
grep -q '"ok":true' <<<"$out" || differs "write: $out"
[ "$(sim read 0)" = 0A0B0C0D ] || differs "write: block 0 is $(sim read 0), expected 0A0B0C0D"
ls "$station"/LOG/*/currentwriter.txt >/dev/null 2>&1 || differs "write: no day log in ProgramData"
[ -f "$station/DefaultModuleFile.TXT" ] || differs "write: no memory file in ProgramData"
[ -f "$station/records.db" ] || differs "write: no records in ProgramData"
ls "$programs"/LOG "$programs"/records.db >/dev/null 2>&1 && differs "write: station files in Program Files"
# The window from the Start menu's folder, on a private X server: its start-up line reaches
# the station's log.
xvfb_pid=
for n in $(seq 91 99); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    kill -0 "$xvfb_pid" 2>/dev/null && break
    xvfb_pid=
done
if [ -z "$xvfb_pid" ]; then
    differs "start: no private X server could be started on :91 to :99"
else
    starts=$(cat "$station"/LOG/*/currentwriter.txt | grep -c 'Current Writer Start')
    (cd "$station" && DISPLAY=:$n "$wine64" "C:\\Program Files\\CurrentWriter\\currentwriter.exe" \
        </dev/null >/dev/null 2>&1) &
    window_pid=$!
    for _ in $(seq 100); do
        [ "$(cat "$station"/LOG/*/currentwriter.txt | grep -c 'Current Writer Start')" -gt "$starts" ] && break
        sleep 0.3
    done
    [ "$(cat "$station"/LOG/*/currentwriter.txt | grep -c 'Current Writer Start')" -gt "$starts" ] ||
        differs "start: the window logged no start in ProgramData within 30 s"
    "$wineserver" -k 2>/dev/null
    wait "$window_pid" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    "$wineserver" -p
fi
printf '; edited on the station\r\n' >>"$station/currentwriter.ini"
before=$(cd "$station" && find . -type f | sort | xargs sha256sum)

# 3. An upgrade: the new programs, every station file as it was.
msiexec /i "$(winpath "$upgrade")" /qn || fail "msiexec /i $upgrade failed (status $?)."
grep -q "$(basename "$upgrade" | sed -n 's/^currentwriter-\([0-9.]*\)-.*/\1/p')" "$programs/README.txt" ||
    differs "upgrade: README.txt is not the new version's: $(head -n 1 "$programs/README.txt")"
after=$(cd "$station" && find . -type f | sort | xargs sha256sum)
[ "$before" = "$after" ] || differs "upgrade: the station's files changed: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
[ -f "$programs/CR95HF.dll" ] || differs "upgrade: the engineer's CR95HF.dll is gone"

# 4. Uninstall: the programs go, the station's files stay.
msiexec /x "$(winpath "$upgrade")" /qn || fail "msiexec /x failed (status $?)."
[ -e "$programs/currentwriter.exe" ] && differs "uninstall: currentwriter.exe is still there"
after=$(cd "$station" && find . -type f | sort | xargs sha256sum)
[ "$before" = "$after" ] || differs "uninstall: the station's files changed: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"

if [ "$problems" -gt 0 ]; then
    echo "FAIL: $problems difference(s)" >&2
    exit 1
fi
echo "installer under Wine passed"
