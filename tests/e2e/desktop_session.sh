# Sourced by the end-to-end tests that run the desktop program: the tools they need checked (a
# missing one skips the test), a work folder removed at the end together with every process
# listed in pids, failures counted, and a sanitizer build's leak report spared libdbus's block.
# Usage: source desktop_session.sh TOOL...

for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh)"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

# In a sanitizer build, the block libdbus keeps until the process ends is not a leak of ours.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# An X server of its own (1280x1024, 96 dpi) with openbox on it, DISPLAY set to it; both end with
# the test.
start_display() {
    # The server picks a free display number itself and writes it to fd 3.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=:$(head -n1 "$work/display")
    # The number can come before the server answers every client: wait until it does.
    for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
    xprop -root >/dev/null 2>&1 || die "Xvfb does not answer on $DISPLAY: $(cat "$work/xvfb.log")"

    # Without a window manager no window is maximized and no window is closed by Alt+F4. Now and
    # then openbox fails to open a display that answers every other client: it gets a second and a
    # third try.
    wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    for _ in 1 2 3; do
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 50); do
            wm_running && break
            kill -0 "${pids[-1]}" 2>/dev/null || break
            sleep 0.1
        done
        wm_running && break
    done
    wm_running || die "openbox did not start: $(cat "$work/openbox.log")"
}

# wait_window NAME: the id of the visible window whose title matches NAME.
wait_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1; }
# gone WINDOW: waits until the window is no longer visible.
gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# ended PID: waits up to ten seconds for the process to end.
ended() {
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}

# end_with_key WINDOW KEY: the key pressed on the window must end the program ($tarvok_pid, its
# output in $work/tarvok.log) with status 0.
end_with_key() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1
    xdotool key "$2"
    if ! ended "$tarvok_pid"; then
        fail "$2 did not end the program"
        return
    fi
    wait "$tarvok_pid"
    local status=$?
    [ $status -eq 0 ] || fail "tarvok exited with $status: $(cat "$work/tarvok.log")"
}
