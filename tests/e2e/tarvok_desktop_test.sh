#!/usr/bin/env bash
# Plays the desktop program from the keyboard and mouse on its own X server with a window
# manager: the setup dialog closed through the window manager, then OK in it, an order typed into
# the order table, a submit, a change of parameters during the game, a change dismissed, a zoom,
# and a close through the window manager. Then checks the two files in the working directory and
# the placement and zoom stored in the (redirected) user settings, that a saved file comes back
# unchanged, that a game killed in its third round is continued from the record, after its
# debrief was opened from the keyboard, and that a game open to the teams takes an order posted
# to its port.
set -uo pipefail

tarvok=$(realpath "$1")
sim=$(realpath "$2")
source "$(dirname "$0")/desktop_session.sh" Xvfb openbox xdotool xprop xwininfo wmctrl import convert curl

# Nothing of the real user's is read or written: home, settings and runtime all lie in $work.
mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/play"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI

start_display

# maximized WINDOW: waits until the window manager has maximized the window (it fills the
# 1280 x 1024 screen); the last geometry read stays in WIDTH and HEIGHT.
maximized() {
    for _ in $(seq 50); do
        eval "$(xdotool getwindowgeometry --shell "$1")"
        [ "$WIDTH" -ge 1200 ] && return 0
        sleep 0.1
    done
    return 1
}
# click WINDOW X Y: a left click at a point of the window, in pixels from its top-left corner.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}

cd "$work/play"
dialog_title='^TarVok parâmetros - KDRV - '
main_title='^Tarvok - KDRV - '
question_title='^Tarvok$'

# new_game: answers "Nova partida" when a game left in play is offered; fails when none is.
new_game() {
    local question
    question=$(wait_window "$question_title")
    [ -n "$question" ] || return 1
    xdotool windowactivate --sync "$question" >/dev/null 2>&1
    xdotool key alt+n
    gone "$question_title"
}

# fixed_frame WINDOW: whether the window asks the window manager for a title bar with a close
# button and no button to minimize or maximize it (the Motif hints: flags, functions,
# decorations), and for one size only.
fixed_frame() {
    local hints flags functions decorations
    hints=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r flags functions decorations _ <<<"$hints"
    # flags: 1 functions, 2 decorations; functions: 1 all, 8 minimize, 16 maximize, 32 close;
    # decorations: 1 all, 32 minimize, 64 maximize.
    if ! (((flags & 3) == 3 && (functions & 25) == 0 && (functions & 32) != 0 &&
           (decorations & 97) == 0)); then
        echo "Motif hints $hints"
        return 1
    fi
    local sizes least most
    sizes=$(xprop -id "$1" WM_NORMAL_HINTS)
    least=$(sed -n 's/.*program specified minimum size: *//p' <<<"$sizes")
    most=$(sed -n 's/.*program specified maximum size: *//p' <<<"$sizes")
    [ -n "$least" ] && [ "$least" = "$most" ] || { echo "sizes from '$least' to '$most'"; return 1; }
}

# Closing the setup dialog through the window manager ends the program and writes nothing.
"$tarvok" >"$work/tarvok0.log" 2>&1 &
tarvok_pid=$!
pids+=($tarvok_pid)
dialog=$(wait_window "$dialog_title")
[ -n "$dialog" ] || die "the parameters dialog did not open: $(cat "$work/tarvok0.log")"
sleep 0.5
why=$(fixed_frame "$dialog") || fail "the setup dialog's frame: $why"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
xdotool key alt+F4
if ended "$tarvok_pid"; then
    wait "$tarvok_pid"
    status=$?
    [ $status -eq 0 ] || fail "closing the setup dialog ended tarvok with $status: $(cat "$work/tarvok0.log")"
else
    fail "Alt+F4 on the setup dialog did not end the program"
    kill "$tarvok_pid"
fi
[ -z "$(ls -A)" ] || fail "closing the setup dialog wrote files: $(ls -A)"

"$tarvok" >"$work/tarvok.log" 2>&1 &
tarvok_pid=$!
pids+=($tarvok_pid)

# centred WINDOW: whether the window, with the frame the window manager put around it, stands
# in the middle of the 1280 x 1024 screen (to a pixel).
centred() {
    local x y w h extents left right top bottom
    x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$1" | sed -n 's/^ *Width: *//p')
    h=$(xwininfo -id "$1" | sed -n 's/^ *Height: *//p')
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"$extents"
    local dx=$((2 * (x - left) + w + left + right - 1280))
    local dy=$((2 * (y - top) + h + top + bottom - 1024))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || { echo "frame at $x,$y ${w}x$h extents $extents"; return 1; }
}

# The setup dialog comes first, with OK holding the focus.
dialog=$(wait_window "$dialog_title")
[ -n "$dialog" ] || die "the parameters dialog did not open: $(cat "$work/tarvok.log")"
sleep 0.5
where=$(centred "$dialog") || fail "the setup dialog is not centred: $where"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
[ ! -e tarvok.dat ] || fail "tarvok.dat was written before OK"
xdotool key Return
gone "$dialog_title" || fail "Return on OK did not close the dialog"

main=$(wait_window "$main_title")
[ -n "$main" ] || die "the main window did not open: $(cat "$work/tarvok.log")"
defaults=$' 1\r\n 5\r\n 3\r\n 2\r\n 1\r\n 5\r\n 60\r\n 80\r\n 1\r\n 5\r\n 1\r\n 2\r\n 3\r\n 5\r\n 4\r\n 6\r\n'
cmp -s tarvok.dat <(printf '%s' "$defaults") || fail "tarvok.dat after OK: $(od -c tarvok.dat | head -5)"
cmp -s tarvok.opt <(printf '1\r\n') || fail "tarvok.opt after OK: $(od -c tarvok.opt)"

# The window manager maximizes the main window; wait until it fills the screen.
maximized "$main" || fail "the main window is not maximized: ${WIDTH}x${HEIGHT}"
xdotool windowactivate --sync "$main" >/dev/null 2>&1
sleep 0.5

# Operator 1's air order: the order table lies 192 px below the menu bar (2880 twips at 96 DPI),
# under a 16 px header row; its first order column starts 24 + 110 px from the left. The menu
# bar is about 24 px high; a click lands in the row for any height from 14 to 30 px.
menu_bar=24
click "$main" 190 $((menu_bar + 192 + 16 + 8))
xdotool type --delay 50 25
# Command1, the submit button, spans 600 to 713 px across and 192 to 273 px down.
click "$main" 656 $((menu_bar + 232))
kill -0 "$tarvok_pid" 2>/dev/null || die "tarvok ended during the first round: $(cat "$work/tarvok.log")"

# During the game: Alt+P opens the dialog in in-game mode; Tab reaches the interest rate's
# slider, Right raises it by 1, Shift+Tab returns to OK and Return confirms.
xdotool key alt+p
dialog=$(wait_window "$dialog_title")
[ -n "$dialog" ] || die "Alt+P did not open the parameters dialog"
sleep 0.5
where=$(centred "$dialog") || fail "the in-game dialog is not centred: $where"
why=$(fixed_frame "$dialog") || fail "the in-game dialog's frame: $why"
# Out of the task bar: it belongs to the main window.
owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR | sed -n 's/.*window id # *//p')
[ $((owner)) -eq $((main)) ] || fail "the in-game dialog is transient for '$owner', not the main window $main"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
xdotool key Tab Right shift+Tab Return
gone "$dialog_title" || fail "OK did not close the in-game dialog"
expected=$' 2\r\n'${defaults#$' 1\r\n'}
cmp -s tarvok.dat <(printf '%s' "$expected") || fail "tarvok.dat after the in-game OK: $(od -c tarvok.dat | head -5)"

# A change dismissed through the window manager is not applied: the game goes on as it was, its
# window active again.
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key alt+p
dialog=$(wait_window "$dialog_title")
[ -n "$dialog" ] || die "Alt+P did not open the parameters dialog a second time"
sleep 0.5
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
xdotool key Tab Right alt+F4
gone "$dialog_title" || fail "Alt+F4 did not close the in-game dialog"
kill -0 "$tarvok_pid" 2>/dev/null || die "closing the in-game dialog ended the program"
cmp -s tarvok.dat <(printf '%s' "$expected") || fail "tarvok.dat after the dismissed dialog: $(od -c tarvok.dat | head -5)"
for _ in $(seq 20); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] && break; sleep 0.1; done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] || fail "the main window is not active after the dismissed dialog"

# Ctrl + plus twice: 150 %. On a screenshot of the window, the three green customer boxes span,
# inside their borders, the room the design gives them magnified one and a half times: from
# Label1's left edge to Label9's right edge, and Label1's height, less a border 2 pixels wide on
# each side.
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key ctrl+plus
sleep 0.3
xdotool key ctrl+plus
sleep 0.5
px150() { echo $(((${1} * 96 * 150 + 72000) / 144000)); }  # twips to pixels at 150 %, rounded
border=2
want_width=$(($(px150 6480) + $(px150 1695) - $(px150 360) - 2 * border))
want_height=$(($(px150 855) - 2 * border))
want_left=$(($(px150 360) + border))
if import -window "$main" "$work/zoomed.png" 2>"$work/import.log"; then
    green=$(convert "$work/zoomed.png" -fill black +opaque '#00FF00' -trim -format '%w %h %X' info:)
    read -r width height left <<<"$green"
    [ "$width $height ${left#+}" = "$want_width $want_height $want_left" ] ||
        fail "after Ctrl+plus twice the green boxes span ${width}x$height from x=$left, not ${want_width}x$want_height from x=$want_left"
else
    fail "no screenshot of the main window: $(cat "$work/import.log")"
fi

# Closing through the window manager saves the placement of the maximized window: the whole
# 1280 x 1024 screen, in twips, whatever the zoom.
end_with_key "$main" alt+F4

ini=$XDG_CONFIG_HOME/Tarvok/Tarvok.ini
if [ ! -f "$ini" ]; then
    fail "no settings file under $XDG_CONFIG_HOME: $(find "$XDG_CONFIG_HOME")"
else
    for pair in MainLeft=0 MainTop=0 MainWidth=19200 MainHeight=15360; do
        grep -qx "$pair" "$ini" || fail "$ini lacks $pair: $(tr '\n' ' ' <"$ini")"
    done
    grep -qx '\[Settings\]' "$ini" || fail "$ini has no [Settings] section"
    # The zoom in a section of its own.
    sed -n '/^\[Zoom\]$/,/^\[/p' "$ini" | grep -qx 'Percent=150' ||
        fail "$ini does not keep the zoom: $(tr '\n' ' ' <"$ini")"
fi
# A second run in the same folder, whose file holds a course's own values: the setup dialog
# starts from them, and Return on OK writes the file back byte for byte. "&Fim" (Alt+F) ends the
# program at once, leaving the stored placement as it was.
course=$' 0\r\n 20\r\n 0\r\n 7\r\n 9\r\n 30\r\n 200\r\n 120\r\n-3\r\n 0\r\n 100\r\n 15\r\n 25\r\n 35\r\n 3\r\n 5\r\n'
printf '%s' "$course" >tarvok.dat
cp tarvok.dat "$work/course.dat"
printf '[Settings]\nMainLeft=1200\nMainTop=900\nMainWidth=9000\nMainHeight=7000\n' >"$ini"
cp "$ini" "$work/placement.ini"
"$tarvok" >"$work/tarvok2.log" 2>&1 &
tarvok_pid=$!
pids+=($tarvok_pid)
# The first run's game was left in play: it is offered first. Alt+N starts a new game instead.
new_game || fail "the second run did not offer the first run's game"
dialog=$(wait_window "$dialog_title")
[ -n "$dialog" ] || die "the second run's dialog did not open: $(cat "$work/tarvok2.log")"
sleep 0.5
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
xdotool key Return
gone "$dialog_title" || fail "Return on OK did not close the second run's dialog"
cmp -s tarvok.dat "$work/course.dat" || fail "the second run's OK changed the saved file: $(od -c tarvok.dat | head -5)"
main=$(wait_window "$main_title")
[ -n "$main" ] || die "the second run's main window did not open"
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key alt+f
for _ in $(seq 100); do kill -0 "$tarvok_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$tarvok_pid" 2>/dev/null && fail "Alt+F did not end the program"
cmp -s "$ini" "$work/placement.ini" || fail "ending through Fim changed the placement: $(tr '\n' ' ' <"$ini")"

# A third run, closed in the normal state: the window comes back where and as large as it was
# stored, frame included, run after run. Return and the space bar both press OK.
printf '[Settings]\nMainLeft=1500\nMainTop=1200\nMainWidth=9000\nMainHeight=7200\n' >"$ini"
declare -A ok_key=([3]=Return [4]=space)

# stored, frame included, and keeps the stored texts, run after run. 7000 twips are 466.67
# pixels: the 467 pixels of the window would be 7005 twips.
printf '[Settings]\nMainLeft=1500\nMainTop=1200\nMainWidth=9000\nMainHeight=7000\n' >"$ini"
for run in 3 4; do
    "$tarvok" >"$work/tarvok$run.log" 2>&1 &
    tarvok_pid=$!
    pids+=($tarvok_pid)
    new_game || fail "run $run did not offer the game the run before left in play"
    dialog=$(wait_window "$dialog_title")
    [ -n "$dialog" ] || die "run $run: the dialog did not open: $(cat "$work/tarvok$run.log")"
    sleep 0.5
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
    xdotool key "${ok_key[$run]}"
    gone "$dialog_title" || fail "run $run: ${ok_key[$run]} on OK did not close the dialog"
    main=$(wait_window "$main_title")
    [ -n "$main" ] || die "run $run: the main window did not open: $(cat "$work/tarvok$run.log")"
    sleep 0.5
    wmctrl -i -r "$main" -b remove,maximized_vert,maximized_horz
    sleep 0.5
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    xdotool key alt+F4
    for _ in $(seq 100); do kill -0 "$tarvok_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$tarvok_pid" 2>/dev/null && fail "run $run: Alt+F4 did not end the program"
    for pair in MainLeft=1500 MainTop=1200 MainWidth=9000 MainHeight=7000; do
        grep -qx "$pair" "$ini" || fail "run $run: the normal placement moved: $(tr '\n' ' ' <"$ini")"
    done
done

# A seeded game in a record of its own, killed after two rounds: the next start offers it,
# Return continues it exactly where it stood, and a third round plays on. The record then replays
# the game as tarvok-sim plays the same orders with the same seed.
mkdir "$work/resume" && cd "$work/resume"
record=$work/resume.sqlite
printf '[Settings]\nMainLeft=1000\nMainTop=1000\nMainWidth=6500\nMainHeight=6500\n' >"$ini"
# press_return WINDOW TITLE: Return in the window until it is gone; on a loaded machine a key
# can reach a window before it takes the keyboard.
press_return() {
    local try
    for try in 1 2 3; do
        xdotool windowactivate --sync "$1" >/dev/null 2>&1
        sleep 0.2
        xdotool key Return
        gone "$2" && return 0
    done
    return 1
}
# order ROUND KEYS: types KEYS into operator 1's air cell and submits the round.
order() {
    click "$main" 190 $((menu_bar + 192 + 16 + 8))
    xdotool type --delay 50 "$2"
    click "$main" 656 $((menu_bar + 232))
    printf '%s 1 %s - - -\n' "$1" "$2" >>orders.txt
    sleep 0.5
}
"$tarvok" --seed 7 --record "$record" >"$work/tarvok5.log" 2>&1 &
tarvok_pid=$!
pids+=($tarvok_pid)
dialog=$(wait_window "$dialog_title")
[ -n "$dialog" ] || die "the seeded run's dialog did not open: $(cat "$work/tarvok5.log")"
sleep 0.5
press_return "$dialog" "$dialog_title" || die "Return did not close the seeded run's dialog"
main=$(wait_window "$main_title")
[ -n "$main" ] || die "the seeded run's main window did not open: $(cat "$work/tarvok5.log")"
maximized "$main" || fail "the seeded run's main window was not maximized"
sleep 0.5
xdotool windowactivate --sync "$main" >/dev/null 2>&1
order 1 25
order 2 7
# The debrief from the keyboard: Alt+R drops "Relatório", Return opens its first entry. It opens
# beside the game with a chart drawn; its screenshot is kept in TARVOK_E2E_SHOTS when set.
xdotool key alt+r
sleep 0.5
xdotool key Return
debrief=$(wait_window '^Relatório da partida')
if [ -z "$debrief" ]; then
    fail "Alt+R, Return did not open the debrief: $(cat "$work/tarvok5.log")"
else
    sleep 1
    if import -window "$debrief" "$work/debrief.png" 2>"$work/import.log"; then
        colours=$(convert "$work/debrief.png" -format '%k' info:)
        [ "$colours" -gt 50 ] || fail "the debrief's screenshot holds $colours colours: nothing drawn"
        [ -z "${TARVOK_E2E_SHOTS:-}" ] || cp "$work/debrief.png" "$TARVOK_E2E_SHOTS/"
    else
        fail "no screenshot of the debrief: $(cat "$work/import.log")"
    fi
fi
kill -9 "$tarvok_pid"
wait "$tarvok_pid" 2>/dev/null
"$tarvok" --record "$record" >"$work/tarvok6.log" 2>&1 &
tarvok_pid=$!
pids+=($tarvok_pid)
question=$(wait_window "$question_title")
if [ -z "$question" ]; then
    fail "the killed game was not offered: $(cat "$work/tarvok6.log")"
else
    press_return "$question" "$question_title" || die "Return did not answer the question"
    main=$(wait_window "$main_title")
    [ -n "$main" ] || die "Return on the question did not open the main window: $(cat "$work/tarvok6.log")"
    maximized "$main" || fail "the resumed main window was not maximized"
    sleep 0.5
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    order 3 40
    xdotool key alt+F4
    ended "$tarvok_pid" || fail "Alt+F4 did not end the resumed program"
    id=$("$sim" --record "$record" --list | cut -f1 | head -n1)
    "$sim" --record "$record" --replay "$id" >replayed.txt 2>"$work/replay.err" ||
        fail "the resumed game does not replay: $(cat "$work/replay.err")"
    "$sim" --orders orders.txt --seed 7 --submits 3 >expected.txt 2>/dev/null
    cmp -s replayed.txt expected.txt ||
        { fail "the resumed game's replay differs from tarvok-sim --seed 7"; diff expected.txt replayed.txt | head -10; }
    "$sim" --record "$record" --list | grep -q $'\t3\tem jogo\t7$' ||
        fail "the record does not hold three rounds of game 7: $("$sim" --record "$record" --list)"
fi

# A game open to the teams from its start: the port is read from what tarvok says on standard
# error, the links from the record, a team's order is posted as its phone would, and the round
# is submitted from the keyboard (Tab, Tab to the button, space). The record's replay is the game
# tarvok-sim plays with that order.
mkdir "$work/teams" && cd "$work/teams"
record=$work/teams.sqlite
"$tarvok" --seed 11 --record "$record" --teams-port 0 >"$work/tarvok7.log" 2>&1 &
tarvok_pid=$!
pids+=($tarvok_pid)
dialog=$(wait_window "$dialog_title")
[ -n "$dialog" ] || die "the teams run's dialog did not open: $(cat "$work/tarvok7.log")"
sleep 0.5
press_return "$dialog" "$dialog_title" || die "Return did not close the teams run's dialog"
main=$(wait_window "$main_title")
[ -n "$main" ] || die "the teams run's main window did not open: $(cat "$work/tarvok7.log")"
port=""
for _ in $(seq 50); do
    port=$(sed -n 's|^Partida aberta às equipes em http://[^ ]*:\([0-9][0-9]*\)$|\1|p' "$work/tarvok7.log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || die "tarvok did not say where the game is open: $(cat "$work/tarvok7.log")"
id=$("$sim" --record "$record" --list | cut -f1 | head -n1)
"$sim" --record "$record" --links "$id" >links.txt 2>"$work/links.err" ||
    fail "tarvok-sim --links failed: $(cat "$work/links.err")"
[ "$(wc -l <links.txt)" -eq 4 ] || fail "--links gave $(wc -l <links.txt) lines, not one per team: $(cat links.txt)"
path=$(awk -F '\t' '$1 == 2 { print $2 }' links.txt)
[[ "$path" =~ ^/e/[A-Za-z0-9_-]{22}$ ]] || fail "team 2's link path: '$path'"
answer=$(curl -s -o "$work/order.json" -w '%{http_code}' -X POST -H 'Content-Type: application/json' \
    --data '{"aereo":"31","rodo":"","ferro":"4","hidro":""}' "http://127.0.0.1:$port$path/pedido")
[ "$answer" = 200 ] || fail "the team's order got $answer: $(cat "$work/order.json")"
grep -q '"pedido":{"aereo":"31","rodo":"","ferro":"4","hidro":""}' "$work/order.json" ||
    fail "the answer to the order does not show it: $(cat "$work/order.json")"
maximized "$main" || fail "the teams run's main window was not maximized"
xdotool windowactivate --sync "$main" >/dev/null 2>&1
sleep 0.3
xdotool key Tab Tab space
sleep 1
state=$(curl -s "http://127.0.0.1:$port$path/estado")
grep -q '"rodada":2,' <<<"$state" || fail "the keyboard's submit did not reach round 2: $state"
xdotool key alt+F4
ended "$tarvok_pid" || fail "Alt+F4 did not end the teams run"
curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port$path/estado" &&
    fail "the port stayed open after the program ended"
"$sim" --record "$record" --replay "$id" >replayed.txt 2>"$work/replay.err" ||
    fail "the teams game does not replay: $(cat "$work/replay.err")"
printf '1 2 31 - 4 -\n' >orders.txt
"$sim" --orders orders.txt --seed 11 --submits 1 >expected.txt 2>/dev/null
cmp -s replayed.txt expected.txt ||
    { fail "the teams game's replay is not the game with team 2's order"; diff expected.txt replayed.txt | head -10; }
"$sim" --record "$record" --links 999 >/dev/null 2>&1
[ $? -eq 2 ] || fail "--links with an unknown game did not exit 2"

[ $failures -eq 0 ] && echo "tarvok desktop run: all checks passed"
exit $((failures > 0))
