#!/usr/bin/env bash
# Starts a private PostgreSQL 15 server for the record store tests and leaves any other
# cluster on the machine alone.
# Usage: pg-start.sh DIR PORT [--ssl]    (DIR is made afresh)
#
# The server listens only on a private socket folder under /tmp (no TCP; a local socket name
# holds at most 107 bytes, and DIR may lie deep down), named in DIR/sockets and removed by
# pg-stop.sh. It keeps its data in DIR/data
# and trusts every local connection. Roles made here (cluster-wide, no database of their own):
#   cw_admin     may create databases and roles' tables: the database administrator
#   cw_station   a station: LOGIN only; a test grants it SELECT, INSERT on its own table
#   cw_reader    a role that a test grants SELECT only (no INSERT)
# DIR/pg.env then holds, as NAME='value' lines:
#   CW_PG_HOST   the socket folder       CW_PG_PORT   the port
#   CW_PG_BIN    the server's bin folder (psql, pg_ctl)
#   CW_PG_DIR    DIR, for pg-control.sh
# --ssl: it also listens on 127.0.0.1 (for programs under Wine, which reach no unix socket) and
# takes TCP connections over TLS only (hostssl, a self-signed certificate made here for
# localhost and 127.0.0.1: DIR/server.crt, also the root certificate a client may check it
# with). pg.env then names 127.0.0.1 as CW_PG_HOST (psql and the tests reach it there too, over
# TLS) and holds CW_PG_ROOT_CERT, the certificate.
set -euo pipefail

fail() {
    echo "PostgreSQL test fixture: $*" >&2
    exit 1
}

[ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$3" = --ssl ]; } || fail "usage: $0 DIR PORT [--ssl]"
dir=$1
port=$2
ssl=${3:-}
bin=/usr/lib/postgresql/15/bin

for tool in initdb pg_ctl pg_isready postgres; do
    [ -x "$bin/$tool" ] || fail "the server cannot run here: $bin/$tool is missing (scripts/setup.sh installs postgresql)."
done
command -v psql >/dev/null || fail "psql is missing (scripts/setup.sh installs postgresql)."

# The server refuses to run as root: as root, run it as the package's own unprivileged user.
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || fail "the server refuses to run as root and the user 'postgres' does not exist (install postgresql)."
    as_server=(setpriv --reuid=postgres --regid=postgres --init-groups)
fi

# A server left over from an interrupted run.
"$(dirname "$0")/pg-stop.sh" "$dir" || true

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -rf "$dir"
mkdir -p "$dir"
sockets=$(mktemp -d /tmp/cw-pg.XXXXXX) || fail "no private socket folder could be made under /tmp."
echo "$sockets" >"$dir/sockets"
if [ ${#as_server[@]} -gt 0 ]; then
    # The server's user must reach the folder through every parent.
    d=$(dirname "$dir")
    while [ "$d" != / ]; do
        [ "$(( 0$(stat -c %a "$d") & 1 ))" -eq 1 ] ||
            fail "the server cannot run here: $d is not searchable by the user postgres."
        d=$(dirname "$d")
    done
    chown postgres:postgres "$dir" "$sockets"
fi

"${as_server[@]}" "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$dir/initdb.log" 2>&1 || {
    tail -n 20 "$dir/initdb.log" >&2
    fail "initdb failed (see $dir/initdb.log)."
}
cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$sockets'
port = $port
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
if [ -n "$ssl" ]; then
    command -v openssl >/dev/null || fail "the openssl command is missing (Debian package openssl)."
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
        -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout "$dir/data/server.key" \
        -out "$dir/data/server.crt" >"$dir/openssl.log" 2>&1 ||
        fail "no test certificate could be made (see $dir/openssl.log)."
    cp "$dir/data/server.crt" "$dir/server.crt"
    chmod 600 "$dir/data/server.key"
    [ ${#as_server[@]} -eq 0 ] || chown postgres:postgres "$dir/data/server.key" "$dir/data/server.crt"
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
ssl = on
CONF
    # TCP only over TLS: a client that did not ask for it is refused.
    sed -i 's/^host /hostssl /' "$dir/data/pg_hba.conf"
fi

# Own session and no inherited output, so ctest does not wait for the server.
setsid "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start \
    </dev/null >"$dir/pg_ctl.out" 2>&1 || {
    tail -n 20 "$dir/pg_ctl.out" "$dir/server.log" >&2 2>/dev/null || true
    fail "the server did not start (see $dir/server.log)."
}
"$bin/pg_isready" -q -h "$sockets" -p "$port" || fail "the server started but does not answer on $sockets."

psql -X -q -v ON_ERROR_STOP=1 -h "$sockets" -p "$port" -U postgres -d postgres <<'SQL' || fail "the test roles could not be made."
CREATE ROLE cw_admin LOGIN CREATEDB;
CREATE ROLE cw_station LOGIN;
CREATE ROLE cw_reader LOGIN;
SQL

{
    if [ -n "$ssl" ]; then
        printf "CW_PG_HOST='127.0.0.1'\n"
        printf "CW_PG_ROOT_CERT='%s'\n" "$dir/server.crt"
    else
        printf "CW_PG_HOST='%s'\n" "$sockets"
    fi
    printf "CW_PG_PORT='%s'\n" "$port"
    printf "CW_PG_BIN='%s'\n" "$bin"
    printf "CW_PG_DIR='%s'\n" "$dir"
} >"$dir/pg.env"
echo "PostgreSQL test server up: socket folder $sockets, port $port, data in $dir/data"
