#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch root, checks
# what it holds and what it depends on, reads its manual page and its AppStream data, runs
# its command line without a display, and starts the unpacked program on a display.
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
bureau=usr/share/applications/example.ecole.vitrane.desktop
metainfo=usr/share/metainfo/example.ecole.vitrane.metainfo.xml
page=usr/share/man/man1/vitrane.1.gz
for f in usr/bin/vitrane usr/libexec/vitrane/vitrane-reseau "$bureau" "$metainfo" "$page" \
         usr/share/icons/hicolor/32x32/apps/vitrane.png usr/share/icons/hicolor/scalable/apps/vitrane.svg \
         etc/vitrane/apropos.conf; do
    [ -e "$tmp/racine/$f" ] || echec "missing from the package: $f"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/vitrane/apropos.conf ||
    echec "the About lines are not kept as a configuration file across upgrades"
[ ! -e "$tmp/racine/usr/share/applications/vitrane.desktop" ] || echec "the desktop entry kept its old name"
desktop-file-validate "$tmp/racine/$bureau" || echec "desktop entry"
appstreamcli validate --no-net "$tmp/racine/$metainfo" >"$tmp/appstream.log" 2>&1 ||
    { cat "$tmp/appstream.log" >&2; echec "the AppStream data does not validate"; }
# The whole tree: the desktop entry the AppStream data launches is there.
appstreamcli validate-tree --no-net "$tmp/racine" >"$tmp/appstream.log" 2>&1 ||
    { cat "$tmp/appstream.log" >&2; echec "the AppStream data does not match the package"; }
# The manual page as a reader gets it: rendered whole, without a complaint.
MANWIDTH=80 man -l "$tmp/racine/$page" >"$tmp/man.txt" 2>"$tmp/man.err" || { cat "$tmp/man.err" >&2; echec "man -l failed"; }
[ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err" >&2; echec "man -l complained"; }
for mot in '^NOM' '--copier FICHIER_OU_DOSSIER' '--verifier' '--identification FICHIER_ID' '^STATUT DE SORTIE'; do
    grep -q -e "$mot" "$tmp/man.txt" || echec "the manual page does not render '$mot'"
done

# The command line, without any display: its version, and a check of two lines.
sansecran() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
version="$(sansecran "$tmp/racine/usr/bin/vitrane" --version)" || echec "--version failed"
[ "$version" = "vitrane $(dpkg-deb -f "$deb" Version)" ] || echec "--version says '$version'"
mkdir -p "$tmp/ligne/travail" "$tmp/ligne/p1"
printf '%-50s%-50s%-400s' "$tmp/ligne/p1/" "$tmp/ligne/absent/" "" >"$tmp/ligne/travail/Vitrane.vtq"
set +e
verdict="$(cd "$tmp/ligne/travail" && sansecran "$tmp/racine/usr/bin/vitrane" --verifier 2>"$tmp/verifier.err")"
statut=$?
set -e
attendu="poste 1 : $tmp/ligne/p1/ : prêt : le dossier existe et prend un nouveau fichier
poste 2 : $tmp/ligne/absent/ : dossier introuvable"
[ "$statut" -eq 1 ] && [ "$verdict" = "$attendu" ] && [ ! -s "$tmp/verifier.err" ] ||
    { printf '%s\n' "$verdict" >&2; cat "$tmp/verifier.err" >&2; echec "--verifier (status $statut)"; }
[ "$(ls -A "$tmp/ligne/p1")" = "" ] || echec "--verifier left something in the folder it checked"
[ "$(identify -format '%wx%h' "$tmp/racine/usr/share/icons/hicolor/32x32/apps/vitrane.png")" = 32x32 ] ||
    echec "the icon is not 32x32"

xs_start
mkdir -p "$tmp/travail"
v_lancer "$tmp/travail" "$tmp/racine/usr/bin/vitrane"
v_quitter
v_attendre_fin || echec "the installed program did not end after Quitter"
echo "PASS: $(basename "$deb") builds, holds the program, its manual page and AppStream data, the command line runs without a display, and the program starts"
