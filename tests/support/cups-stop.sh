#!/usr/bin/env bash
# Stops the daemon that cups-start.sh started in DIR and removes its socket folder and the
# PDFs its jobs produced.
# Usage: cups-stop.sh DIR
set -uo pipefail

[ $# -eq 1 ] || {
    echo "usage: $0 DIR" >&2
    exit 1
}
dir=$1
[ -d "$dir" ] || exit 0
pidfile=$dir/cupsd.pid

# shellcheck source=fixture_lib.sh
. "$(dirname "$0")/fixture_lib.sh"
# Only the daemon this fixture started: its command line names this folder's config.
stop_marked "$pidfile" "$dir/etc/cupsd.conf"
# Only a folder that cups-start.sh made.
sockets=$(cat "$dir/sockets" 2>/dev/null)
remove_socket_folder "$sockets" cw-cups
rm -f "$dir/sockets"

if [ -f "$dir/cups.env" ] && [ -f "$dir/started" ]; then
    pdf_dir=$(sed -n "s/^CW_CUPS_PDF_DIR='\(.*\)'$/\1/p" "$dir/cups.env")
    for job in "$dir"/spool/d*-001; do
        [ -e "$job" ] || continue
        id=$(basename "$job")
        id=${id#d}
        id=$((10#${id%-001}))
        [ -d "$pdf_dir" ] && find "$pdf_dir" -maxdepth 1 -name "*-job_${id}.pdf" -newer "$dir/started" -delete
    done
fi
exit 0
