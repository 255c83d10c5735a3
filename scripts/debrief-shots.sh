#!/usr/bin/env bash
# Screenshots of the debrief window of a whole recorded game, for the README and for a look at
# its layout: scripts/debrief-shots.sh BUILD OPERATORS ROUNDS OUT-FOLDER. Plays the game with
# tarvok-sim (orders that differ by operator and round), then opens it through "Partidas
# anteriores…" in tarvok on a private X server with openbox, and shoots the debrief's tabs.
set -euo pipefail
build=$(realpath "$1")
operators=$2
rounds=$3
mkdir -p "$4"
out=$(realpath "$4")
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
mkdir -p "$work/run" && chmod 700 "$work/run"
cd "$work"
printf ' 1\r\n 5\r\n 3\r\n 2\r\n 1\r\n 5\r\n 60\r\n 80\r\n 1\r\n 5\r\n 5\r\n 5\r\n 5\r\n 5\r\n %s\r\n %s\r\n' \
    "$operators" "$rounds" >tarvok.dat
awk -v ops="$operators" -v rounds="$rounds" 'BEGIN {
    for (r = 1; r <= rounds; r++) for (o = 1; o <= ops; o++)
        printf "%d %d %d %d %d %d\n", r, o, (o * 7 + r) % 23, (o * 3 + r * 5) % 19, (o + r) % 11, (o * r) % 13 }' >orders.txt
"$build/app/tarvok-sim" --orders orders.txt --seed 11 --record r.sqlite >/dev/null

Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>display >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s display ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 display)
for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1
wait_window() { timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1; }

"$build/app/tarvok" --record r.sqlite >tarvok.log 2>&1 &
pids+=($!)
dialog=$(wait_window '^TarVok parâmetros')
sleep 0.5
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1; xdotool key Return
main=$(wait_window '^Tarvok - KDRV')
sleep 1
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key alt+r; sleep 0.4; xdotool key Down Return
games=$(wait_window '^Partidas anteriores')
sleep 0.5
import -window "$games" "$out/partidas-anteriores.png"
# The game just started stands first: the one played is the next.
xdotool windowactivate --sync "$games" >/dev/null 2>&1; xdotool key Down Return
debrief=$(wait_window '^Relatório da partida')
sleep 1.5
name=debrief-${operators}x$rounds
import -window "$debrief" "$out/$name.png"
xdotool windowactivate --sync "$debrief" >/dev/null 2>&1
for tab in c e v d l; do
    xdotool key "alt+$tab"; sleep 1
    import -window "$debrief" "$out/$name-$tab.png"
done
echo "$out/$name*.png"
