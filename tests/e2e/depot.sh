#!/usr/bin/env bash
# A folder dragged from another program's window onto the main window, as from a file
# manager: a real drag across the X server, the question answered "Oui", the label
# naming the folder and what it holds, "Copier", and the folder's files on two stations.
#   depot.sh PROGRAM GLISSEUR
set -Eeuo pipefail
programme="$(realpath "$1")"
glisseur="$(realpath "$2")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/scripts/xsession.sh"
source "$here/scripts/pilote.sh"

v_espace depot
racine="$V_TMP"
trap 'echec "line $LINENO"' ERR
echec() {
    echo "FAIL: $*" >&2
    echo "windows on screen:" >&2
    xs_windows >&2 2>/dev/null || true
    cat "$racine/programme.log" >&2 2>/dev/null || true
    echo "--- the drag's program said:" >&2
    cat "$racine/glisseur.log" >&2 2>/dev/null || true
    v_diagnostic >&2
    [ -n "${CAPTURE_ECHEC:-}" ] && import -window root "$CAPTURE_ECHEC" 2>/dev/null
    exit 1
}

dossier="$racine/docs/lecon-07"
mkdir -p "$dossier/images/vide" "$racine/travail" "$racine"/postes/{p1,p2}
printf 'Le\xe7on 7\r\nExercice 1\r\n' >"$dossier/lecon.txt"
head -c 100000 /dev/urandom >"$dossier/images/carte.png"
: >"$dossier/images/notes.txt"
export VLOG="$racine/programme.log"

# Text read off the screen, in a rectangle of it, on one line.
lire() { # X Y W H
    import -window root -crop "$3x$4+$1+$2" +repage -colorspace gray -resize 400% "$racine/lu.png"
    tesseract "$racine/lu.png" - --psm 6 2>/dev/null | tr -s ' \n' ' '
}

# The tooltip shown: a window of the program that the window manager does not manage.
bulle() {
    local id
    for id in $(xwininfo -root -children | awk '/"Vitrane": \("vitrane"/ { print $1 }'); do
        xs_windows | grep -q "^$id"$'\t' && continue
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' || continue
        xs_geometry "$id"
        return 0
    done
    return 1
}

xs_start

v_lancer "$racine/travail" "$programme"
xdotool key --clearmodifiers alt+p
v_chemins >/dev/null
v_taper_lignes "$racine/postes/p1/" "$racine/postes/p2/"
v_retour
xs_wait_focus 'Copier un fichier sur tous' >/dev/null || echec "Retour did not bring the main window back"

read -r lx ly lw lh < <(v_label)
v_glisser "$glisseur" "$dossier" || echec "the drag and drop"

# The same question as before the Open dialog.
q="$(xs_wait_focus '^ +Attention !$')" || echec "no question after the drop"
xdotool key --clearmodifiers alt+o
xs_wait_gone "$q" || echec "the question stayed"
xs_wait_focus 'Copier un fichier sur tous' >/dev/null

# The folder, and what it holds once counted: too long for the label, the name may be cut,
# never the figures.
fin=$((SECONDS + 15))
until lu="$(lire "$lx" "$ly" "$lw" "$lh")" && [[ "$lu" == *'Fichier : lec'*'\ ('*'3 fichiers, 97,7 Ko) ' ]]; do
    [ $SECONDS -lt $fin ] || echec "Label says '$lu'"
    sleep 0.2
done
# Whole in its tooltip, also while the program the files came from is the active one.
xdotool windowactivate --sync "$(xs_wait_window '^Glisseur$')"
# The first move after another program's drag may still carry its button: the pointer
# rests, then stirs, as a hand does.
xdotool mousemove --sync $((lx + 20)) $((ly + lh / 2)) mousemove --sync $((lx + lw / 2)) $((ly + lh / 2))
fin=$((SECONDS + 10))
pas=0
until geometrie="$(bulle)"; do
    [ $SECONDS -lt $fin ] || echec "no tooltip over Label"
    sleep 0.1
    pas=$((pas + 1))
    [ $((pas % 15)) -ne 0 ] || xdotool mousemove_relative 1 0
done
lu="$(lire $geometrie)"
[[ "$lu" == *'/docs/lecon-07 (dossier : 3 fichiers, 97,7 Ko) ' ]] || echec "the tooltip says '$lu'"
xdotool mousemove 0 0

v_copier
t="$(xs_wait_focus '^ Terminé $' 30)" || echec "no final message"
xdotool key Return
xs_wait_gone "$t"
v_quitter
v_attendre_fin || echec "the program did not end after Quitter"

for p in p1 p2; do
    diff -r "$dossier" "$racine/postes/$p/lecon-07" || echec "the folder on $p differs"
    [ -d "$racine/postes/$p/lecon-07/images/vide" ] || echec "the empty sub-folder is missing on $p"
    [ "$(find "$racine/postes/$p" -mindepth 1 | wc -l)" -eq 6 ] || echec "stray files on $p"
done
echo "PASS: a folder dragged from another window, copied onto two stations"
