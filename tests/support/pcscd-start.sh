#!/usr/bin/env bash
# Starts a private pcscd with the vpcd virtual reader and the project's virtual ISO 15693
# card, in a mount and network namespace of their own, and leaves the machine's pcscd alone.
# Usage: pcscd-start.sh DIR CARD_PROGRAM [READER_NAME]   (DIR is made afresh)
#
# The sockets live in a private folder under /tmp (DIR/sockets names it; a local socket name
# holds at most 107 bytes, and DIR may lie deep down); a start after pcscd-stop.sh makes the
# same folder again, so a client that already knows the socket finds the new daemon.
# Clients reach this pcscd with the PCSCLITE_CSOCK_NAME that DIR/pcscd.env holds (as a
# NAME='value' line; set before their first PC/SC call). The card keeps its files in
# DIR/card (card.state, card.sock) and is steered with "CARD_PROGRAM ctl DIR/card COMMAND".
# The reader is "Virtual PCD 00 00", or "READER_NAME 00 00".
set -euo pipefail

fail() {
    echo "pcscd test fixture: $*" >&2
    exit 1
}

[ $# -eq 2 ] || [ $# -eq 3 ] || fail "usage: $0 DIR CARD_PROGRAM [READER_NAME]"
dir=$1
card=$2
reader=${3:-Virtual PCD}
port=40000
driver=/usr/lib/pcsc/drivers/serial/libifdvpcd.so

[ "$(id -u)" -eq 0 ] || fail "pcscd cannot run here: a private instance needs its own mount namespace, which takes root. Run the tests as root."
for tool in pcscd unshare setsid ip mount; do
    command -v "$tool" >/dev/null || fail "pcscd cannot run here: '$tool' is missing (scripts/setup.sh installs pcscd, iproute2 and util-linux)."
done
[ -f "$driver" ] || fail "the vpcd driver $driver is missing (install vsmartcard-vpcd)."
[ -x "$card" ] || fail "the virtual card program $card is missing; build the target pcsc-virtual-card."

# Instances left over from an interrupted run.
"$(dirname "$0")/pcscd-stop.sh" "$dir" || true

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
previous=$(cat "$dir/sockets" 2>/dev/null || true)
rm -rf "$dir"
mkdir -p "$dir"/{conf,log}
# mkdir fails on a folder that is already there: only one this script made is used again.
if [[ "$previous" =~ ^/tmp/cw-pcscd\.[A-Za-z0-9]+$ ]] && mkdir -m 700 "$previous" 2>/dev/null; then
    sockets=$previous
else
    sockets=$(mktemp -d /tmp/cw-pcscd.XXXXXX) || fail "no private socket folder could be made under /tmp."
fi
echo "$sockets" >"$dir/sockets"
mkdir -p "$sockets"/{run/pcscd,card}
ln -s "$sockets/card" "$dir/card"
cat >"$dir/conf/vpcd" <<CONF
FRIENDLYNAME "$reader"
DEVICENAME /dev/null:$port
LIBPATH $driver
CHANNELID $port
CONF

# pcscd's socket is fixed under /run: a bind mount gives it this folder's run/ instead. In
# its own network namespace vpcd's port clashes with nothing. Own session and no inherited
# output, so ctest does not wait for the daemons.
# shellcheck disable=SC2016 # the inner script expands its own arguments
setsid unshare -m -n --propagation private sh -c '
    d=$1 card=$2 port=$3 s=$4
    ip link set lo up &&
        mount --bind "$s/run" /run &&
        { pcscd -f -i -c "$d/conf" >"$d/log/pcscd.out" 2>&1 & echo $! >"$d/pcscd.pid"; } &&
        exec "$card" serve "$s/card" "$port"' \
    sh "$dir" "$card" "$port" "$sockets" </dev/null >"$dir/log/card.out" 2>&1 &
echo $! >"$dir/card.pid"

export PCSCLITE_CSOCK_NAME=$sockets/run/pcscd/pcscd.comm
printf "PCSCLITE_CSOCK_NAME='%s'\n" "$PCSCLITE_CSOCK_NAME" >"$dir/pcscd.env"
# A taken port would leave pcscd running without a reader: wait for the reader with the
# card on it, as a client sees them.
if ! "$card" wait-reader "$reader 00 00" 10 >"$dir/log/wait.out" 2>&1; then
    cat "$dir/log/wait.out" "$dir/log/card.out" "$dir/log/pcscd.out" >&2 2>/dev/null || true
    "$(dirname "$0")/pcscd-stop.sh" "$dir" || true
    fail "pcscd did not list the virtual reader with the card within 10 s (see $dir/log)."
fi
echo "pcscd test daemon up: pid $(cat "$dir/pcscd.pid"), socket $PCSCLITE_CSOCK_NAME, card pid $(cat "$dir/card.pid")"
