#!/usr/bin/env bash
# Installs what building, running and testing Tarvok need on Debian 12, when something is missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build make
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libxlsxwriter-dev
  qt6-base-dev qt6-translations-l10n libgl-dev qt6-websockets-dev pkg-config libqrencode-dev
  qt6-charts-dev libqt6opengl6-dev
  fonts-liberation locales
  xvfb xauth openbox xdotool x11-utils wmctrl
  imagemagick poppler-utils
  chromium chromium-driver python3-selenium
  hyperfine time unzip curl
  dpkg-dev fakeroot file lintian appstream desktop-file-utils man-db
)

# make fuzz also needs clang and its libFuzzer runtime.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "Preciso instalar pacotes como root: $*" >&2; exit 1; fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests check number texts under a locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qix 'pt_BR.utf8'; then
  as_root localedef -i pt_BR -f UTF-8 pt_BR.UTF-8
fi
