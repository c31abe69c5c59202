#!/usr/bin/env bash
# Stops the pcscd and the virtual card that pcscd-start.sh started in DIR and removes their
# socket folder (DIR/sockets keeps its name for the next start).
# Usage: pcscd-stop.sh DIR
set -uo pipefail

[ $# -eq 1 ] || {
    echo "usage: $0 DIR" >&2
    exit 1
}
dir=$1
[ -d "$dir" ] || exit 0
dir=$(cd "$dir" && pwd)

# stop PIDFILE MARK: only a process whose command line names this folder's MARK.
stop() {
    local pid
    [ -f "$1" ] || return 0
    pid=$(cat "$1")
    if [ -n "$pid" ] && tr "\\0" " " 2>/dev/null <"/proc/$pid/cmdline" | grep -qF "$2"; then
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
    fi
    rm -f "$1"
}
# pcscd first: it ends at once while the card is still connected, and the card (its parent)
# reaps it.
sockets=$(cat "$dir/sockets" 2>/dev/null)
stop "$dir/pcscd.pid" "$dir/conf"
# The card serves from the socket folder's card/.
stop "$dir/card.pid" "${sockets:-$dir}/card"
# Only a folder that pcscd-start.sh made.
if [[ "$sockets" =~ ^/tmp/cw-pcscd\.[A-Za-z0-9]+$ ]] && [ -d "$sockets" ] && [ ! -L "$sockets" ]; then
    rm -rf "$sockets"
fi
exit 0
