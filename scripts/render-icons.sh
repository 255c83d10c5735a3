#!/usr/bin/env bash
# Renders data/icons/tarvok.svg to the 48 and 256 pixel PNGs kept beside it, with headless
# Chromium. Run it after changing the drawing and commit the three files together.
set -euo pipefail
icons=$(cd "$(dirname "$0")/../data/icons" && pwd)
page=$(mktemp -d)
trap 'rm -rf "$page"' EXIT
cp "$icons/tarvok.svg" "$page/"
for size in 48 256; do
    printf '<html><body style="margin:0;background:transparent"><img src="tarvok.svg" width="%s" height="%s" style="display:block"></body></html>' \
        "$size" "$size" >"$page/icon.html"
    chromium --headless --disable-gpu --no-sandbox --hide-scrollbars \
        --default-background-color=00000000 --force-device-scale-factor=1 \
        --window-size="$size,$size" --screenshot="$icons/tarvok-$size.png" \
        "file://$page/icon.html" 2>/dev/null
done
