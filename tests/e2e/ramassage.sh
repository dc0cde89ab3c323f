#!/usr/bin/env bash
# The end of a lesson on the real program, driven from outside with X events: the menu
# entry "Ramasser...", its question filled in, the stations question, the report; then
# what landed in the teacher's folder, and every station exactly as it was.
set -Eeuo pipefail
programme="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/scripts/xsession.sh"
source "$here/scripts/pilote.sh"

v_espace e2e-ramassage
racine="$V_TMP"
trap 'echec "line $LINENO"' ERR
echec() {
    echo "FAIL: $*" >&2
    echo "windows on screen:" >&2
    xs_windows >&2 2>/dev/null || true
    cat "$racine/programme.log" >&2 2>/dev/null || true
    v_diagnostic >&2
    exit 1
}
# Names, kinds, sizes, modification and change times, inodes: anything written shows.
releve() { (cd "$racine/postes" && find . -printf '%p %y %s %T@ %C@ %i\n' | sort); }

mkdir -p "$racine/travail" "$racine"/postes/{p1,p2} "$racine/postes/p1/compte-rendu-images"
printf 'Réponses de Léa\r\n' >"$racine/postes/p1/compte-rendu.odt"
head -c 300000 /dev/urandom >"$racine/postes/p1/compte-rendu-images/photo.jpg"
printf 'brouillon\n' >"$racine/postes/p2/notes.txt"
touch -d '2026-12-14 10:42:07' "$racine/postes/p1/compte-rendu.odt"
python3 - "$racine/travail/Vitrane.vtq" "$racine" <<'PY'
import sys
lines = [sys.argv[2] + '/postes/p1/', sys.argv[2] + '/postes/p2/', sys.argv[2] + '/postes/p3/']
open(sys.argv[1], 'wb').write(b''.join(l.encode().ljust(50, b' ') for l in lines).ljust(500, b' '))
PY
avant="$(releve)"
export VLOG="$racine/programme.log"

xs_start
v_lancer "$racine/travail" "$programme"
xdotool key --clearmodifiers alt+r
d="$(xs_wait_focus '^ Ramasser $' 30)" || echec "Alt+R did not ask what to bring back"
xdotool key ctrl+a
xdotool type --delay 5 'compte-rendu*'
xdotool key Tab ctrl+a
xdotool type --delay 5 "$racine/retour"
xdotool key Return
xs_wait_gone "$d"
q="$(xs_wait_focus '^ +Attention !$' 30)" || echec "no question about the stations"
xdotool key --clearmodifiers alt+o
xs_wait_gone "$q"
r="$(xs_wait_focus '^ Ramassage $' 60)" || echec "no collection report"
xdotool key Return
xs_wait_gone "$r"
v_quitter
v_attendre_fin || echec "the program did not end"

[ "$(releve)" = "$avant" ] || { diff <(echo "$avant") <(releve) >&2; echec "a station changed"; }
attendu="$(printf '%s\n' . './p1 (ligne 1)' './p1 (ligne 1)/compte-rendu-images' \
    './p1 (ligne 1)/compte-rendu-images/photo.jpg' './p1 (ligne 1)/compte-rendu.odt')"
trouve="$(cd "$racine/retour" && find . | sort)"
[ "$trouve" = "$attendu" ] || { echo "$trouve" >&2; echec "not what was expected landed"; }
cmp "$racine/postes/p1/compte-rendu-images/photo.jpg" \
    "$racine/retour/p1 (ligne 1)/compte-rendu-images/photo.jpg" || echec "photo differs"
[ "$(stat -c %Y "$racine/retour/p1 (ligne 1)/compte-rendu.odt")" = \
  "$(stat -c %Y "$racine/postes/p1/compte-rendu.odt")" ] || echec "date not kept"
echo "PASS: a collection from the menu"
