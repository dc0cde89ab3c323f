#!/usr/bin/env bash
# The whole road of a use, on the real program, driven from outside with X events:
# the paths window with no parameter file, three destinations typed, a file chosen in
# the Open dialog, "Copier", the final message, "Quitter"; then a second run in the
# same folder that finds the saved paths and reports a missing folder.
set -Eeuo pipefail
programme="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/scripts/xsession.sh"
source "$here/scripts/pilote.sh"

v_espace e2e
racine="$V_TMP"
trap 'echec "line $LINENO"' ERR
# What the program said, and optionally the screen, go with a failure.
echec() {
    echo "FAIL: $*" >&2
    echo "windows on screen:" >&2
    xs_windows >&2 2>/dev/null || true
    cat "$racine/programme.log" >&2 2>/dev/null || true
    v_diagnostic >&2
    [ -n "${CAPTURE_ECHEC:-}" ] && import -window root "$CAPTURE_ECHEC" 2>/dev/null
    exit 1
}

mkdir -p "$racine/travail" "$racine/docs" "$racine"/postes/{p1,p2,p3}
printf 'Le\xe7on du jour\r\nExercice 1\r\n' >"$racine/docs/lecon.txt"
head -c 200000 /dev/urandom >>"$racine/docs/lecon.txt"
export VLOG="$racine/programme.log"

xs_start

# -- First run: no parameter file yet.
v_lancer "$racine/travail" "$programme"
xdotool key --clearmodifiers alt+p
v_chemins >/dev/null
[ -f "$racine/travail/Vitrane.vtq" ] || echec "showing the paths window did not create Vitrane.vtq"
[ "$(stat -c %s "$racine/travail/Vitrane.vtq")" -eq 0 ] || echec "Vitrane.vtq not empty at first"
v_taper_lignes "$racine/postes/p1/" "$racine/postes/p2/" "$racine/postes/p3/"
v_retour
xs_wait_focus 'Copier un fichier sur tous' >/dev/null || echec "Retour did not bring the main window back"
xs_find_window '^Vitrane$' >/dev/null && echec "Retour did not close the paths window"
[ "$(stat -c %s "$racine/travail/Vitrane.vtq")" -eq 500 ] || echec "Vitrane.vtq is not 500 bytes"

v_choisir "$racine/docs/lecon.txt"
v_copier
fin="$(xs_wait_focus '^ Terminé $' 30)" || echec "no final message"
xdotool key Return
xs_wait_gone "$fin"
v_quitter
v_attendre_fin || echec "the program did not end after Quitter"

for p in p1 p2 p3; do
    cmp "$racine/docs/lecon.txt" "$racine/postes/$p/lecon.txt" || echec "copy in $p differs"
done
python3 - "$racine/travail/Vitrane.vtq" "$racine" <<'PY' || echec "Vitrane.vtq fields"
import sys
data = open(sys.argv[1], 'rb').read()
assert len(data) == 500, len(data)
root = sys.argv[2]
for i in range(10):
    field = data[i * 50:(i + 1) * 50]
    want = (root + '/postes/p%d/' % (i + 1)).encode() if i < 3 else b''
    assert field == want.ljust(50, b' '), (i, field)
PY
attendu="$(printf '%s\n' docs docs/lecon.txt postes postes/p1 postes/p1/lecon.txt postes/p2 \
    postes/p2/lecon.txt postes/p3 postes/p3/lecon.txt programme.log travail travail/Vitrane.vtq)"
trouve="$(cd "$racine" && find . -mindepth 1 | sed 's|^\./||' | sort)"
[ "$trouve" = "$attendu" ] || { echo "$trouve" >&2; echec "stray files"; }

# -- Second run in the same folder: the saved paths come back.
v_lancer "$racine/travail" "$programme"
xdotool key --clearmodifiers alt+p
v_chemins >/dev/null
xdotool key ctrl+a ctrl+c
sleep 0.2
premiere="$(xclip -o -selection clipboard 2>/dev/null || true)"
[ "$premiere" = "$racine/postes/p1/" ] || echec "saved first line not shown (got '$premiere')"
# A fourth line, to a folder that does not exist.
xdotool key Tab Tab Tab
xdotool type --delay 5 "$racine/postes/absent/"
v_retour
v_choisir "$racine/docs/lecon.txt"
v_copier
rapport="$(xs_wait_focus '^ Attention ! $' 30)" || echec "no failure report"
xs_find_window ' Terminé ' >/dev/null && echec "claimed success"
xdotool key Return
xs_wait_gone "$rapport"
v_quitter
v_attendre_fin || echec "the program did not end the second time"
[ ! -e "$racine/postes/absent" ] || echec "a missing folder was created"
python3 - "$racine/travail/Vitrane.vtq" "$racine" <<'PY' || echec "fourth line not saved"
import sys
data = open(sys.argv[1], 'rb').read()
assert data[150:200] == (sys.argv[2] + '/postes/absent/').encode().ljust(50, b' ')
PY

# -- Third run: a station that does not answer and whose address the program never
# learnt: the report says so, and offers no switching on that could not work.
v_lancer "$racine/travail" "$programme"
xdotool key --clearmodifiers alt+p
v_chemins >/dev/null
xdotool key Tab Tab Tab Tab
xdotool type --delay 5 '\\absent.invalid\c\'
v_retour
v_choisir "$racine/docs/lecon.txt"
v_copier
rapport="$(xs_wait_focus '^ Attention ! $' 60)" || echec "no failure report"
xdotool key Return
xs_wait_gone "$rapport"
v_quitter
v_attendre_fin || echec "the program did not end the third time"
echo "PASS: the road of a use, three times"
