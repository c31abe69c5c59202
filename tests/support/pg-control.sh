#!/usr/bin/env bash
# Stops or starts again the server that pg-start.sh made in DIR, keeping its data: a test's
# server outage. pause stops its processes where they are (SIGSTOP): a server that keeps its
# connections and never answers; resume lets them go on.
# Usage: pg-control.sh DIR stop|start|pause|resume    (start leaves a running server alone)
set -euo pipefail

[ $# -eq 2 ] || {
    echo "usage: $0 DIR stop|start|pause|resume" >&2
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
pause | resume)
    # The postmaster first, so it starts no new process meanwhile; then its children, found by
    # their parent's id (each backend leads a process group of its own). A stopped server has
    # nothing to resume.
    [ -f "$dir/data/postmaster.pid" ] || { [ "$2" = resume ] && exit 0; exit 1; }
    postmaster=$(head -n 1 "$dir/data/postmaster.pid")
    # Only the server whose data folder is this one (a pid file left behind may name another).
    tr '\0' ' ' <"/proc/$postmaster/cmdline" 2>/dev/null | grep -qF -- "$dir/data" || {
        [ "$2" = resume ] && exit 0
        echo "$0: no server of $dir is running" >&2
        exit 1
    }
    signal=STOP
    [ "$2" = resume ] && signal=CONT
    kill -s "$signal" "$postmaster"
    for child in $(ps -o pid= --ppid "$postmaster"); do
        kill -s "$signal" "$child" 2>/dev/null || true
    done
    ;;
*)
    echo "usage: $0 DIR stop|start|pause|resume" >&2
    exit 1
    ;;
esac
