#!/usr/bin/env bash
# A network line whose share refuses guests, on the real program with its real dialogs,
# against the real Samba server of the private network (run through tests/smb/reseau.sh):
# the credentials question must keep the keyboard while the copy waits for it, with no
# window opened over it; answered, the copy ends; given up, the copy stops, the report
# comes and "Quitter" ends the program.
set -Eeuo pipefail
programme="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

if [ -z "${VITRANE_SMB_RACINE:-}" ]; then
    echo "SKIP: run inside the private network (tests/smb/reseau.sh)"
    exit 77
fi
partage="$VITRANE_SMB_RACINE/prive"

source "$here/scripts/xsession.sh"
source "$here/scripts/pilote.sh"

v_espace identification
racine="$V_TMP"
trap 'echec "line $LINENO"' ERR
# What the program and the server said, and optionally the screen, go with a failure.
echec() {
    echo "FAIL: $*" >&2
    echo "--- program output:" >&2
    cat "$racine/programme.log" >&2 2>/dev/null || true
    echo "--- windows, bottom to top:" >&2
    pile >&2 2>/dev/null || true
    v_diagnostic >&2
    echo "--- Samba server (end):" >&2
    tail -n 20 "$VITRANE_SMB_RACINE/../logs/smbd.out" >&2 2>/dev/null || true
    [ -n "${CAPTURE_ECHEC:-}" ] && import -window root "$CAPTURE_ECHEC" 2>/dev/null
    exit 1
}
# CAPTURES=FOLDER keeps a picture of the screen at each step, to see what a user sees.
capture() {
    [ -z "${CAPTURES:-}" ] || import -window root "$CAPTURES/$1.png" 2>/dev/null || true
}

titre() {
    xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
# "ID<tab>TITLE" of the windows the window manager shows, bottom to top.
pile() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ','); do
        printf '%s\t%s\n' "$id" "$(titre "$id")"
    done
}

# While the copy waits for the credentials, their window must keep the keyboard, with
# nothing stacked over it. A second is well past the moment the progress window of a
# long copy appears (300 ms), which once opened over the question and took its input.
question_au_premier_plan() { # ID [SECONDS TO WAIT FIRST]
    local id="$1" actif au_dessus
    sleep "${2:-0}"
    actif="$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p')"
    [ -n "$actif" ] && [ $((actif)) -eq $((id)) ] ||
        echec "the credentials window lost the keyboard to '$(titre "$actif")'"
    local w trouve=0
    au_dessus=""
    for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ','); do
        [ $trouve -eq 0 ] || au_dessus="$au_dessus '$(titre "$w")'"
        [ $((w)) -ne $((id)) ] || trouve=1
    done
    [ $trouve -eq 1 ] || echec "the credentials window is not in the stacking list"
    [ -z "$au_dessus" ] || echec "windows stacked over the credentials window: $au_dessus"
}

mkdir -p "$racine/travail" "$racine/docs"
# Big enough for the progress window to be wanted.
head -c $((20 * 1024 * 1024)) /dev/urandom >"$racine/docs/fiches.txt"
export VLOG="$racine/programme.log"

xs_start

# -- First run: the line typed, the question answered with the share's account.
v_lancer "$racine/travail" "$programme"
xdotool key --clearmodifiers alt+p
v_chemins >/dev/null
v_taper_lignes '\\poste1\prive\'
capture 1-chemins
v_retour
xs_wait_focus 'Copier un fichier sur tous' >/dev/null || echec "Retour did not bring the main window back"
python3 - "$racine/travail/Vitrane.vtq" <<'PY' || echec "the typed line was not saved as typed"
import sys
data = open(sys.argv[1], 'rb').read()
assert len(data) == 500, len(data)
assert data[:50] == b'\\\\poste1\\prive\\'.ljust(50, b' '), data[:50]
assert data[50:] == b' ' * 450, data[50:]
PY

v_choisir "$racine/docs/fiches.txt"
v_copier
question="$(xs_wait_focus '^ Identification $' 60)" || echec "no credentials question"
question_au_premier_plan "$question" 1.2
capture 2-question
xdotool type --delay 5 "$VITRANE_SMB_UTILISATEUR"
xdotool key Tab
xdotool type --delay 5 "$VITRANE_SMB_MOTDEPASSE"
capture 3-question-remplie
# Typed into the right window: the check again, now that the keys are in.
question_au_premier_plan "$question"
xdotool key Return
fin="$(xs_wait_focus '^ Terminé $' 60)" || echec "no final message after the credentials were given"
capture 4-termine
xs_find_window '^ Identification $' >/dev/null && echec "the credentials window stayed"
xs_find_window '^ Attention ! $' >/dev/null && echec "a failure report came with the final message"
xdotool key Return
xs_wait_gone "$fin" || echec "Return did not close the final message"
cmp "$racine/docs/fiches.txt" "$partage/fiches.txt" || echec "the copy on the share differs"
[ "$(ls -A "$partage")" = fiches.txt ] || echec "stray files on the share: $(ls -A "$partage")"
v_quitter
v_attendre_fin || echec "the program did not end after Quitter"

# -- Second run: the account is forgotten with the program; the question given up.
rm "$partage/fiches.txt"
v_lancer "$racine/travail" "$programme"
v_choisir "$racine/docs/fiches.txt"
v_copier
question="$(xs_wait_focus '^ Identification $' 60)" || echec "no credentials question the second time"
question_au_premier_plan "$question" 1.2
xdotool key Escape
rapport="$(xs_wait_focus '^ Attention ! $' 60)" ||
    echec "no report after the credentials were refused (the copy did not stop)"
capture 5-rapport
xs_find_window '^ Identification $' >/dev/null && echec "the credentials window stayed"
xs_find_window '^ Copie en cours $' >/dev/null && echec "the progress window stayed over the report"
xs_find_window '^ Terminé $' >/dev/null && echec "claimed success"
xdotool key Return
xs_wait_gone "$rapport" || echec "Return did not close the report"
v_quitter
v_attendre_fin || echec "the program did not end after Quitter, once the question was given up"
[ -z "$(ls -A "$partage")" ] || echec "files on the share after the question was given up: $(ls -A "$partage")"
echo "PASS: the credentials question keeps the keyboard; answered, the copy ends; given up, the copy stops"
