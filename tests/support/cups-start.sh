#!/usr/bin/env bash
# Starts a private CUPS daemon for the printing tests and leaves the machine's own CUPS alone.
# Usage: cups-start.sh DIR [--label-paper | --no-job-history]
#   DIR is made afresh; it must be reachable by the user lp.
#
# Queues: LABEL (cups-pdf, the default destination), REFUSER (rejects every job) and STOPPED
# (accepts jobs and holds them: cupsdisable).
# --label-paper: LABEL's PPD also lists the 70 x 35 mm label as a paper, as a label printer's
# driver does; under Wine a program gets the right page only on a paper the PPD lists.
# --no-job-history: the daemon forgets each job once it ends (PreserveJobHistory No), as a
# print server set up so does.
# DIR/cups.env then holds, as NAME='value' lines:
#   CUPS_SERVER, CUPS_SERVERROOT  point clients (Qt, lp) at this daemon; DIR/etc/client.conf
#                                 names the socket too, so CUPS_SERVERROOT alone is enough
# The socket lives in a private folder of its own under /tmp (DIR/sockets names it): a local
# socket name holds at most 107 bytes, and DIR may lie deep down.
#   CW_CUPS_PRINTER               the default queue, LABEL
#   CW_CUPS_SPOOL_DIR             jobs as sent, kept as d<5-digit job id>-001
#   CW_CUPS_PDF_DIR               where cups-pdf writes <title>-job_<id>.pdf
set -euo pipefail

fail() {
    echo "CUPS test fixture: $*" >&2
    exit 1
}

[ $# -eq 1 ] || { [ $# -eq 2 ] && { [ "$2" = --label-paper ] || [ "$2" = --no-job-history ]; }; } ||
    fail "usage: $0 DIR [--label-paper | --no-job-history]"
dir=$1
label_paper=
job_history=Yes
case ${2:-} in
    --label-paper) label_paper=1 ;;
    --no-job-history) job_history=No ;;
esac
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

[ "$(id -u)" -eq 0 ] || fail "cupsd cannot run here: it must be started as root (it runs the cups-pdf backend as root and filters as lp). Run the tests as root."
for tool in cupsd lpadmin lpstat cupsreject cupsdisable lp pdfinfo pdftotext; do
    command -v "$tool" >/dev/null || fail "cupsd cannot run here: '$tool' is missing (scripts/setup.sh installs cups, cups-client, cups-bsd, printer-driver-cups-pdf, poppler-utils)."
done
[ -x /usr/lib/cups/backend/cups-pdf ] && [ -f "$ppd" ] ||
    fail "the cups-pdf driver is missing (install printer-driver-cups-pdf)."

# A daemon left over from an interrupted run.
"$(dirname "$0")/cups-stop.sh" "$dir" || true

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# Filters run as lp and must reach the spool through every parent folder.
d=$dir
while [ "$d" != / ]; do
    [ "$(( 0$(stat -c %a "$d") & 1 ))" -eq 1 ] ||
        fail "cupsd cannot run here: $d is not searchable by other users, so filters running as lp cannot reach $dir."
    d=$(dirname "$d")
done

rm -rf "$dir"
mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state,log}
chmod -R 0755 "$dir"
touch "$dir/started"
sockets=$(mktemp -d /tmp/cw-cups.XXXXXX) || fail "no private socket folder could be made under /tmp."
echo "$sockets" >"$dir/sockets"

cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
SystemGroup root
CONF
cat >"$dir/etc/cupsd.conf" <<CONF
LogLevel info
Listen $sockets/cups.sock
Browsing No
WebInterface No
# Keep each job as the program sent it: cups-pdf's output has no readable text.
PreserveJobFiles Yes
PreserveJobHistory $job_history
<Location />
  Order allow,deny
  Allow localhost
</Location>
CONF
printf 'ServerName %s\n' "$sockets/cups.sock" >"$dir/etc/client.conf"

export CUPS_SERVER=$sockets/cups.sock CUPS_SERVERROOT=$dir/etc
unset LPDEST PRINTER
# Own session and no inherited output, so ctest does not wait for the daemon.
setsid cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
    </dev/null >"$dir/log/cupsd.out" 2>&1 &
echo $! >"$dir/cupsd.pid"

for _ in $(seq 100); do
    if lpstat -r >/dev/null 2>&1; then
        break
    fi
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
    sleep 0.1
done
lpstat -r >/dev/null 2>&1 || {
    tail -n 20 "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    fail "cupsd did not start (see $dir/log)."
}

label_ppd=$ppd
if [ -n "$label_paper" ]; then
    # cups-pdf's PPD with one more paper: 70 x 35 mm is 198.4 x 99.2 pt.
    label_ppd=$dir/etc/label.ppd
    paper='w198h99/Label 70x35mm'
    setup='"<</PageSize[198 99]/ImagingBBox null>>setpagedevice"'
    awk -v paper="$paper" -v setup="$setup" '
        /^\*CloseUI: \*PageSize/ { print "*PageSize " paper ": " setup }
        /^\*CloseUI: \*PageRegion/ { print "*PageRegion " paper ": " setup }
        { print }
        /^\*DefaultImageableArea:/ { print "*ImageableArea " paper ": \"0 0 198 99\"" }
        /^\*DefaultPaperDimension:/ { print "*PaperDimension " paper ": \"198 99\"" }
    ' "$ppd" >"$label_ppd"
    [ "$(grep -c w198h99 "$label_ppd")" -eq 4 ] || fail "the label paper could not be added to $ppd."
fi

# A daemon that has just started may still drop the first administrative connections
# ("Bad file descriptor") on a busy machine: try the set-up a few times.
queues() {
    lpadmin -p LABEL -v cups-pdf:/ -E -P "$label_ppd" &&
        lpadmin -d LABEL &&
        lpadmin -p REFUSER -v cups-pdf:/ -E -P "$ppd" &&
        cupsreject REFUSER &&
        lpadmin -p STOPPED -v cups-pdf:/ -E -P "$ppd" &&
        cupsdisable -r "Paper out" STOPPED
}
for try in $(seq 10); do
    queues 2>"$dir/log/lpadmin.err" && break
    [ "$try" -lt 10 ] || {
        cat "$dir/log/lpadmin.err" >&2
        fail "the test queues could not be set up."
    }
    sleep 0.3
done
[ "$(lpstat -d)" = "system default destination: LABEL" ] ||
    fail "LABEL did not become the default destination: $(lpstat -d 2>&1)"

# cups-pdf reads only its system configuration; its output lands in the printing user's home.
out=$(sed -n 's/^[[:space:]]*Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
out=${out:-'${HOME}/PDF'}
home=$(getent passwd "$(id -un)" | cut -d: -f6)
out=${out//'${HOME}'/$home}
out=${out//'${USER}'/$(id -un)}

{
    printf "CUPS_SERVER='%s'\n" "$CUPS_SERVER"
    printf "CUPS_SERVERROOT='%s'\n" "$CUPS_SERVERROOT"
    printf "CW_CUPS_PRINTER='%s'\n" LABEL
    printf "CW_CUPS_SPOOL_DIR='%s'\n" "$dir/spool"
    printf "CW_CUPS_PDF_DIR='%s'\n" "$out"
} >"$dir/cups.env"
echo "CUPS test daemon up: pid $(cat "$dir/cupsd.pid"), socket $CUPS_SERVER, default queue LABEL, PDFs in $out"
