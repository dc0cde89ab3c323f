#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch root, checks
# what it holds and what it depends on, and starts the unpacked program on a display.
set -Eeuo pipefail
build="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/scripts/xsession.sh"
source "$here/scripts/pilote.sh"

v_espace paquet
tmp="$V_TMP"
echec() { echo "FAIL: $*" >&2; exit 1; }

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
    { cat "$tmp/cpack.log" >&2; echec "cpack failed"; }
deb="$(ls "$tmp"/out/vitrane_*.deb)"
[ -f "$deb" ] || echec "no package"

depends="$(dpkg-deb -f "$deb" Depends)"
for d in libqt6widgets6 libsmbclient qt6-translations-l10n fonts-liberation; do
    grep -q "$d" <<<"$depends" || echec "the package does not depend on $d ($depends)"
done

dpkg-deb -x "$deb" "$tmp/racine"
for f in usr/bin/vitrane usr/libexec/vitrane/vitrane-reseau usr/share/applications/vitrane.desktop \
         usr/share/icons/hicolor/32x32/apps/vitrane.png usr/share/icons/hicolor/scalable/apps/vitrane.svg; do
    [ -e "$tmp/racine/$f" ] || echec "missing from the package: $f"
done
desktop-file-validate "$tmp/racine/usr/share/applications/vitrane.desktop" || echec "desktop entry"
[ "$(identify -format '%wx%h' "$tmp/racine/usr/share/icons/hicolor/32x32/apps/vitrane.png")" = 32x32 ] ||
    echec "the icon is not 32x32"

xs_start
mkdir -p "$tmp/travail"
v_lancer "$tmp/travail" "$tmp/racine/usr/bin/vitrane"
v_quitter
v_attendre_fin || echec "the installed program did not end after Quitter"
echo "PASS: $(basename "$deb") builds, holds the program, and the program starts"
