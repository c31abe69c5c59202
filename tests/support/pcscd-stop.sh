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

# shellcheck source=fixture_lib.sh
. "$(dirname "$0")/fixture_lib.sh"

# pcscd first: it ends at once while the card is still connected, and the card (its parent)
# reaps it.
sockets=$(cat "$dir/sockets" 2>/dev/null)
stop_marked "$dir/pcscd.pid" "$dir/conf"
# The card serves from the socket folder's card/.
stop_marked "$dir/card.pid" "${sockets:-$dir}/card"
# Only a folder that pcscd-start.sh made.
remove_socket_folder "$sockets" cw-pcscd
exit 0
