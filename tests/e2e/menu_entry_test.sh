#!/usr/bin/env bash
# Starts the game as the applications menu does: the desktop entry's Exec line, through PATH,
# from the home folder, on its own X server with a window manager. The game must keep its files
# in the documents folder's Tarvok (here a Portuguese desktop's ~/Documentos), made for it, and
# leave the home folder alone; its window must carry the program's icon.
set -uo pipefail

tarvok=$(realpath "$1")
desktop=$(realpath "$2")
for tool in Xvfb openbox xdotool xprop; do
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

home=$work/home
mkdir -p "$home" "$work/config" "$work/data" "$work/runtime" "$work/bin"
chmod 700 "$work/runtime"
export HOME=$home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
printf 'XDG_DOCUMENTS_DIR="$HOME/Documentos"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
export QT_QPA_PLATFORM=xcb
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The entry's command, as the menu runs it: its program found through PATH, field codes dropped.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -n "$exec_line" ] || die "$desktop has no Exec line"
read -r -a command <<<"${exec_line//%[fFuUick]/}"
[ "${command[0]}" = tarvok ] || die "the entry runs '${command[0]}', not tarvok"
ln -s "$tarvok" "$work/bin/tarvok"
export PATH=$work/bin:$PATH

Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")
for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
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

wait_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1; }
gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
dialog_title='^TarVok parâmetros - KDRV - '
main_title='^Tarvok - KDRV - '

cd "$home"
"${command[@]}" >"$work/tarvok.log" 2>&1 &
tarvok_pid=$!
pids+=($tarvok_pid)
dialog=$(wait_window "$dialog_title")
[ -n "$dialog" ] || die "the parameters dialog did not open: $(cat "$work/tarvok.log")"
for _ in 1 2 3; do
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
    sleep 0.3
    xdotool key Return
    gone "$dialog_title" && break
done
main=$(wait_window "$main_title")
[ -n "$main" ] || die "the main window did not open: $(cat "$work/tarvok.log")"

# _NET_WM_ICON holds every size the program gives its windows.
sizes=$(xprop -len 1000000 -id "$main" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$sizes" = "Icon (48 x 48) Icon (256 x 256) " ] ||
    fail "the main window's icons are '$sizes', not the program's 48 and 256 pixel ones"

folder=$home/Documentos/Tarvok
for file in tarvok.dat tarvok.opt; do
    [ -f "$folder/$file" ] || fail "$file is not in $folder: $(find "$home" | tr '\n' ' ')"
    [ ! -e "$home/$file" ] || fail "$file was written into the home folder"
done

xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key alt+f
for _ in $(seq 100); do kill -0 "$tarvok_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$tarvok_pid" 2>/dev/null; then
    fail "Alt+F did not end the program"
else
    wait "$tarvok_pid"
    status=$?
    [ $status -eq 0 ] || fail "tarvok exited with $status: $(cat "$work/tarvok.log")"
fi
[ "$failures" -eq 0 ] && echo "PASS: the menu entry plays in $folder"
[ "$failures" -eq 0 ]
