# Pieces for end-to-end scripts that drive the program folder under a private X server.
# Source it after setting: out (screenshot folder), work (scratch folder), app (the copy of
# the program folder). Provides fail/differs, poll, the operation log, Xvfb, screenshots and
# status colours, clicks and list choices, print jobs in the CUPS fixture's spool, and the
# ISO/IEC 13239 CRC of a tag frame.

problems=()
app_pid=
xvfb_pid=
shot=

fail() {
    echo "FAIL: $*" >&2
    show_evidence
    exit 1
}

differs() {
    problems+=("$*")
    echo "DIFFERS: $*" >&2
}

# need TOOL...: every tool on PATH, or a message naming scripts/setup.sh.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            fail "'$tool' is missing: scripts/setup.sh installs what this test needs."
    done
}

e2e_cleanup() {
    local pid
    for pid in "$app_pid" "$xvfb_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    rm -rf "$work"
}

log_lines() {
    # Day folders sort by date; a run across midnight spans two.
    cat "$app"/LOG/*/currentwriter.txt 2>/dev/null |
        sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} //; s/\r$//'
}

# A script may define more_evidence to add its own state to what a failure shows.
show_evidence() {
    [ -n "$shot" ] && echo "last screenshot: $shot" >&2
    echo "screenshots kept in $out" >&2
    if [ -d "$app/LOG" ]; then
        echo "--- operation log" >&2
        log_lines >&2
    fi
    if [ -s "$work/app.out" ]; then
        echo "--- program output" >&2
        cat "$work/app.out" >&2
    fi
    if declare -F more_evidence >/dev/null; then more_evidence; fi
}

# poll SECONDS COMMAND...: true as soon as COMMAND succeeds.
poll() {
    local deadline=$((SECONDS + $1))
    shift
    while :; do
        "$@" && return 0
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# grep without -q reads to the end: an early exit would fail the pipeline under pipefail.
log_has() { log_lines | grep -xF -- "$1" >/dev/null; }
wait_log() { poll "${2:-10}" log_has "$1" || fail "the log never got the line \"$1\"."; }

# expect_log_order LINE...: the log holds these lines in this order (others between).
expect_log_order() {
    local -a logged
    local at=0 line
    mapfile -t logged < <(log_lines)
    for line in "$@"; do
        while [ "$at" -lt "${#logged[@]}" ] && [ "${logged[$at]}" != "$line" ]; do
            at=$((at + 1))
        done
        if [ "$at" -ge "${#logged[@]}" ]; then
            differs "the log lacks \"$line\" after the lines before it"
            return
        fi
        at=$((at + 1))
    done
}

# start_xvfb: a private X server on a free display from :91 to :99; exports DISPLAY.
start_xvfb() {
    local n display=
    for n in $(seq 91 99); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
        xvfb_pid=$!
        if poll 10 env DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 &&
            kill -0 "$xvfb_pid" 2>/dev/null; then
            display=:$n
            break
        fi
        # Taken by another server meanwhile: try the next number.
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    [ -n "$display" ] || fail "no X server could be started on :91 to :99 ($(cat "$work/xvfb.out" 2>/dev/null))."
    export DISPLAY=$display
    export XDG_RUNTIME_DIR=$work/xdg
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
}

# launch_program: ./currentwriter from the current folder; sets app_pid and wid.
launch_program() {
    env -u LPDEST -u PRINTER QT_QPA_PLATFORM=xcb ./currentwriter >"$work/app.out" 2>&1 &
    app_pid=$!
    wid=$(timeout 10 xdotool search --sync --name '^Current Writer$' | head -n 1)
    [ -n "$wid" ] || fail "no window titled \"Current Writer\" appeared within 10 s."
}

# start_program: launch_program, then the original window's place and size, which clicks need.
start_program() {
    launch_program
    local geometry
    geometry=$(xdotool getwindowgeometry "$wid" | tr -s ' ' | tr '\n' ' ')
    case $geometry in
    *"Position: 195,66 "*"Geometry: 407x480 "*) ;;
    *) fail "the window is not at 195,66 with 407x480 (the clicks depend on it): $geometry" ;;
    esac
}

# pixel FILE X Y -> RRGGBB
pixel() { convert "$1" -format '%[hex:p{'"$2,$3"'}]' info: | cut -c1-6 | tr a-f A-F; }
n_shot=0
screenshot() {
    n_shot=$((n_shot + 1))
    shot=$out/$(printf '%02d' "$n_shot")-$1.png
    import -window "$wid" "$shot" || fail "import could not take a screenshot of window $wid."
}
# Status lines, sampled near their right end: inside the field, away from its border and text.
declare -A field_xy=([Detect]="383 59" [ReadResult]="383 235" [WriteResult]="383 348")
colour_of() {
    local -a xy
    read -r -a xy <<<"${field_xy[$1]}"
    pixel "$shot" "${xy[@]}"
}
# colours NAME FIELD=RRGGBB...: repaints take a moment, so shoot until all match (5 s at most).
colours() {
    local name=$1
    shift
    local deadline=$((SECONDS + 5)) want ok
    while :; do
        screenshot "$name"
        ok=1
        for want in "$@"; do
            [ "$(colour_of "${want%%=*}")" = "${want#*=}" ] || ok=0
        done
        [ "$ok" -eq 1 ] && return 0
        [ "$SECONDS" -ge "$deadline" ] && break
        rm -f "$shot"
        n_shot=$((n_shot - 1))
        sleep 0.2
    done
    for want in "$@"; do
        [ "$(colour_of "${want%%=*}")" = "${want#*=}" ] ||
            differs "$name: ${want%%=*} status line is $(colour_of "${want%%=*}"), expected ${want#*=} (screenshot $shot)"
    done
}

only_main_window() { [ "$(xdotool search --onlyvisible --class currentwriter)" = "$wid" ]; }
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
# choose X Y INDEX COUNT: open the list box at window X,Y and click its INDEX-th item (from
# 0) of COUNT. The list pops up as a window of its own, rows of equal height.
choose() {
    local x=$1 y=$2 index=$3 count=$4 popup='' w height
    click "$x" "$y"
    for _ in $(seq 50); do
        for w in $(xdotool search --onlyvisible --class currentwriter 2>/dev/null); do
            [ "$w" != "$wid" ] && popup=$w
        done
        [ -n "$popup" ] && break
        sleep 0.1
    done
    [ -n "$popup" ] || fail "clicking at $x,$y opened no list."
    height=$(xdotool getwindowgeometry "$popup" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
    xdotool mousemove --window "$popup" 50 $((height * (2 * index + 1) / (2 * count))) click 1
    poll 5 only_main_window ||
        fail "the list opened at $x,$y did not close after choosing item $index."
}

# Print jobs in the CUPS fixture's spool since jobs_before was set (spool=the spool folder).
spool_jobs() {
    local job
    for job in "$spool"/d[0-9][0-9][0-9][0-9][0-9]-001; do
        [ -e "$job" ] && basename "$job"
    done | sort
}
new_jobs() { comm -13 <(printf '%s\n' "$jobs_before") <(spool_jobs) | grep .; }
job_count() { new_jobs | wc -l; }
jobs_at_least() { [ "$(job_count)" -ge "$1" ]; }

# crc16 BYTE...: ISO/IEC 13239 (reflected 0x8408, preset FFFF, ones' complement), low byte first.
crc16() {
    local crc=0xFFFF byte
    for byte in "$@"; do
        crc=$((crc ^ 16#$byte))
        for _ in 1 2 3 4 5 6 7 8; do
            if ((crc & 1)); then crc=$(((crc >> 1) ^ 0x8408)); else crc=$((crc >> 1)); fi
        done
    done
    crc=$((~crc & 0xFFFF))
    printf '%02X%02X' $((crc & 0xFF)) $((crc >> 8))
}

# fresh_program_copy FILE...: the program folder ($program_dir), which must hold FILE..., copied
# to $app without its log, memory, simulated board's files and records; the shell moves to $app.
fresh_program_copy() {
    local file
    for file in "$@"; do
        [ -e "$program_dir/$file" ] || fail "the program folder $program_dir has no $file."
    done
    mkdir -p "$app"
    cp -a "$program_dir/." "$app/"
    rm -rf "$app/LOG" "$app/DefaultModuleFile.TXT" "$app/cr95hf-sim.ini" "$app/cr95hf-sim.state" \
        "$app"/records.db*
    cd "$app" || fail "cannot enter $app"
}

# use_cups_fixture: print to the CUPS fixture named by CW_CUPS_ENV (cups-start.sh writes it):
# its variables exported for the program (Qt, and Wine's printing, read them through libcups),
# and spool= its folder of jobs as sent.
use_cups_fixture() {
    [ -f "${CW_CUPS_ENV:-}" ] ||
        fail "CW_CUPS_ENV does not name the CUPS fixture's env file; run this through ctest" \
            "(fixture 'cups') or scripts/test-windows.sh."
    # shellcheck source=/dev/null
    . "$CW_CUPS_ENV"
    export CUPS_SERVER CUPS_SERVERROOT
    spool=$CW_CUPS_SPOOL_DIR
}

# The run's end state: no further window of the program (an error box?) is open, and the program
# still runs. Under Wine, Wine's own windows carry the program's class too; none may come up.
expect_main_window_alone() {
    local boxes
    boxes=$(xdotool search --onlyvisible --class currentwriter 2>/dev/null | grep -vx "$wid")
    [ -z "$boxes" ] || {
        import -window root "$out/error-box.png"
        differs "a further window is open (an error box?), see $out/error-box.png"
    }
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself during the test."
}

# Every line of the day logs carries its time stamp and ends in CR LF.
expect_stamped_log_lines() {
    local file bad
    for file in "$app"/LOG/*/currentwriter.txt; do
        bad=$(grep -cvaE $'^[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} .*\r$' "$file")
        [ "$bad" -eq 0 ] || differs "$bad lines of $file lack the time stamp or the CR LF ending"
    done
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# finish PASSED_TEXT: end the program by its pid, then report the differences or success.
finish() {
    kill "$app_pid"
    poll 5 ended "$app_pid" || differs "the program did not end on SIGTERM"
    wait "$app_pid" 2>/dev/null
    app_pid=
    # A sanitized build (scripts/test.sh --sanitize) reports what it finds on stderr.
    if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/app.out"; then
        differs "the program's sanitizer reported a fault (see $work/app.out)"
    fi
    if ((${#problems[@]})); then
        echo "FAIL: ${#problems[@]} difference(s):" >&2
        printf '  - %s\n' "${problems[@]}" >&2
        show_evidence
        exit 1
    fi
    echo "$1"
}
