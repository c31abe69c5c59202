# Shared by the fixture scripts (sourced): stopping what they started, and nothing else.

# stop_marked PIDFILE MARK: ends the process named in PIDFILE, only if its command line names
# MARK (a file of this fixture's folder), by SIGTERM and after 5 s by SIGKILL; PIDFILE goes.
stop_marked() {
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

# remove_socket_folder FOLDER NAME: removes FOLDER only if it is a folder that a start script
# made with `mktemp -d /tmp/NAME.XXXXXX` (not a link).
remove_socket_folder() {
    if [[ "$1" =~ ^/tmp/$2\.[A-Za-z0-9]+$ ]] && [ -d "$1" ] && [ ! -L "$1" ]; then
        rm -rf "$1"
    fi
}
