#!/usr/bin/env bash
# Stops the server that pg-start.sh started in DIR and removes its socket folder.
# Usage: pg-stop.sh DIR
set -uo pipefail

[ $# -eq 1 ] || {
    echo "usage: $0 DIR" >&2
    exit 1
}
dir=$1
bin=/usr/lib/postgresql/15/bin
# shellcheck source=fixture_lib.sh
. "$(dirname "$0")/fixture_lib.sh"

# Only a folder that pg-start.sh made, once the server no longer listens in it.
remove_sockets() {
    remove_socket_folder "$(cat "$dir/sockets" 2>/dev/null)" cw-pg
    rm -f "$dir/sockets"
}
trap remove_sockets EXIT
[ -f "$dir/data/postmaster.pid" ] || exit 0

as_server=()
[ "$(id -u)" -eq 0 ] && as_server=(setpriv --reuid=postgres --regid=postgres --init-groups)
"${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null 2>&1 && exit 0

# pg_ctl could not stop it: end only the server whose data folder is this one.
pid=$(head -n 1 "$dir/data/postmaster.pid" 2>/dev/null)
if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$dir/data"; then
    kill -9 "$pid"
fi
exit 0
