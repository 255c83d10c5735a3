#!/usr/bin/env bash
# Builds the Debian package from the build tree, as `make package` does, and checks what it
# holds, what it depends on and what lintian says of it.
set -uo pipefail

cpack=$1
build=$(realpath "$2")
version=$3
for tool in dpkg-deb dpkg-shlibdeps lintian appstreamcli man; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    die "cpack failed: $(cat "$work/cpack.log")"
deb=$work/out/tarvok_${version}_amd64.deb
[ -f "$deb" ] || die "no $(basename "$deb"): $(ls "$work/out")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for file in /usr/games/tarvok /usr/games/tarvok-sim /usr/share/applications/tarvok.desktop \
    /usr/share/icons/hicolor/scalable/apps/tarvok.svg /usr/share/icons/hicolor/48x48/apps/tarvok.png \
    /usr/share/icons/hicolor/256x256/apps/tarvok.png /usr/share/metainfo/br.tarvok.Tarvok.metainfo.xml \
    /usr/share/man/man6/tarvok.6.gz /usr/share/man/man6/tarvok-sim.6.gz \
    /usr/share/doc/tarvok/copyright /usr/share/doc/tarvok/changelog.gz \
    /usr/lib/tarvok/libtarvok_debrief.so /usr/share/tarvok/tarvok-ajuda.rcc; do
    grep -qx "$file" "$work/files" || fail "the package lacks $file"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = games ] || fail "section '$(field Section)', not games"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
depends=$(field Depends)
# Computed from the programs: the Qt libraries they link, with their versions.
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6charts6 \
    libqt6websockets6 libqt6network6 libqrencode4 libsqlite3-0 libc6 libstdc++6 fonts-liberation; do
    [[ ",$depends," =~ [,\ ]"$package"[\ ,\(] ]] || fail "Depends lacks $package: $depends"
done
[[ $depends =~ libqt6core6\ \(\>=\ 6 ]] || fail "Depends gives no version of libqt6core6: $depends"

# The metadata, the desktop entry and the manual pages as the package holds them.
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/br.tarvok.Tarvok.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$work/appstream.log")"
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$work/root/usr/share/applications/tarvok.desktop" 2>&1 | grep -v 'hint:')
    [ -z "$out" ] || fail "desktop-file-validate: $out"
fi
grep -qx 'Icon=tarvok' "$work/root/usr/share/applications/tarvok.desktop" ||
    fail "the desktop entry does not name the icon"
for page in tarvok tarvok-sim; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$work/root/usr/share/man/man6/$page.6.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man warns on $page(6): $out"
done

# Errors fail; warnings are listed.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
grep -v '^N:' "$work/lintian.log" | grep -v 'running with root privileges' || true

[ "$failures" -eq 0 ] && echo "PASS: $(basename "$deb"), Depends: $depends"
[ "$failures" -eq 0 ]
