#!/usr/bin/env bash
# Stops or starts again the server that pg-start.sh made in DIR, keeping its data: a test's
# server outage.
# Usage: pg-control.sh DIR stop|start    (start leaves a running server alone)
set -euo pipefail

[ $# -eq 2 ] || {
    echo "usage: $0 DIR stop|start" >&2
    exit 1
}
dir=$1
bin=/usr/lib/postgresql/15/bin
as_server=()
[ "$(id -u)" -eq 0 ] && as_server=(setpriv --reuid=postgres --regid=postgres --init-groups)
case $2 in
stop) "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null ;;
start)
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1 && exit 0
    setsid "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start \
        </dev/null >"$dir/pg_ctl.out" 2>&1 || {
        cat "$dir/pg_ctl.out" >&2
        exit 1
    }
    ;;
*)
    echo "usage: $0 DIR stop|start" >&2
    exit 1
    ;;
esac
