#!/usr/bin/env bash
# Starts the game on the desktop; without a display, says what to do and plays the sample game
# in the terminal instead.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)

# The game keeps tarvok.dat and tarvok.opt in the folder it runs in.
play="$root/$build/partida"

if [ -x "$root/$build/app/tarvok" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  mkdir -p "$play"
  echo "Tarvok: a partida grava seus arquivos em $play"
  cd "$play"
  exec "$root/$build/app/tarvok"
fi

if [ -x "$root/$build/app/tarvok" ]; then
  cat <<MSG
Não há tela gráfica (DISPLAY e WAYLAND_DISPLAY estão vazias), então a janela do Tarvok não pode abrir.
Rode 'make run' numa sessão de desktop, ou por ssh com 'ssh -X'.
Enquanto isso, eis uma partida de exemplo jogada sem janelas pelo tarvok-sim:

MSG
fi
# The sample plays in a folder of its own, so that it never touches the files of a real game.
sample="$root/samples/jogo-exemplo"
example="$root/$build/exemplo"
mkdir -p "$example"
cp "$sample/tarvok.dat" "$example/"
rm -f "$example/tarvok.opt"
cd "$example"
"$root/$build/app/tarvok-sim" --orders "$sample/pedidos.txt" | grep -v $'^\t*$'
