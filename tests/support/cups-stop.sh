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

if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    # Only the daemon this fixture started: its command line names this folder's config.
    if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$dir/etc/cupsd.conf"; then
        kill "$pid"
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
    fi
    rm -f "$pidfile"
fi
# Only a folder that cups-start.sh made.
sockets=$(cat "$dir/sockets" 2>/dev/null)
if [[ "$sockets" =~ ^/tmp/cw-cups\.[A-Za-z0-9]+$ ]] && [ -d "$sockets" ] && [ ! -L "$sockets" ]; then
    rm -rf "$sockets"
fi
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
