#!/usr/bin/env bash
# Starts the game as the applications menu does: the desktop entry's Exec line, through PATH,
# from the home folder, on its own X server with a window manager. The game must keep its files
# in the documents folder's Tarvok (here a Portuguese desktop's ~/Documentos), made for it, and
# leave the home folder alone; its window must carry the program's icon.
set -uo pipefail

tarvok=$(realpath "$1")
desktop=$(realpath "$2")
source "$(dirname "$0")/desktop_session.sh" Xvfb openbox xdotool xprop

home=$work/home
mkdir -p "$home" "$work/config" "$work/data" "$work/runtime" "$work/bin"
chmod 700 "$work/runtime"
export HOME=$home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
printf 'XDG_DOCUMENTS_DIR="$HOME/Documentos"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
export QT_QPA_PLATFORM=xcb

# The entry's command, as the menu runs it: its program found through PATH, field codes dropped.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -n "$exec_line" ] || die "$desktop has no Exec line"
read -r -a command <<<"${exec_line//%[fFuUick]/}"
[ "${command[0]}" = tarvok ] || die "the entry runs '${command[0]}', not tarvok"
ln -s "$tarvok" "$work/bin/tarvok"
export PATH=$work/bin:$PATH

start_display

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

end_with_key "$main" alt+f
[ "$failures" -eq 0 ] && echo "PASS: the menu entry plays in $folder"
[ "$failures" -eq 0 ]
