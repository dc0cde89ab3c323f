#!/usr/bin/env bash
# Takes the pictures of docs/screenshots/, on a private display with a window manager:
# the windows and messages a user meets, in the order of a use.
#   scripts/screenshots.sh [PROGRAM [GLISSEUR]]   (built in build/release when not given)
# GLISSEUR, the window a folder is dragged from (tests/e2e/glisseur.cpp), is found beside
# PROGRAM when not given.
set -Eeuo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/xsession.sh"
source "$here/scripts/pilote.sh"

programme="${1:-}"
if [ -z "$programme" ]; then
    "$here/scripts/deps.sh" test
    cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DVITRANE_TESTS=ON -DVITRANE_BENCH=OFF >/dev/null
    cmake --build "$here/build/release" --target vitrane vitrane-reseau glisseur
    programme="$here/build/release/bin/vitrane"
fi
programme="$(realpath "$programme")"
glisseur="$(realpath "${2:-$(dirname "$programme")/glisseur}")"
images="$here/docs/screenshots"
mkdir -p "$images"

v_espace images

# Short, readable paths for the pictures.
salle="$(mktemp -d /tmp/salleXXX)"
trap 'rm -rf "$salle"; v_finir' EXIT
mkdir -p "$salle/travail" "$salle/documents" "$salle"/postes/{poste1,poste2,poste3,poste4}
printf 'Exercice 1\r\n' >"$salle/documents/lecon-du-jour.txt"
# A folder to copy: on the second station, a file stands where its "images" folder goes,
# so that part of it cannot be copied there, whoever runs this (root included).
lecon="$salle/documents/lecon-07"
mkdir -p "$lecon/images"
printf 'Exercice 1\r\n' >"$lecon/exercices.txt"
head -c 180000 /dev/zero >"$lecon/cours.odt"
head -c 350000 /dev/zero >"$lecon/images/carte.png"
head -c 90000 /dev/zero >"$lecon/images/photo.jpg"

# The sixth station's hardware address, as if it had been reached once: the program reads
# the room's addresses as it starts.
interface="$(ip -o route show default 2>/dev/null | awk '{print $5; exit}')"
printf '# Vitrane : adresses matérielles des postes\n# poste\tadresse\tinterface\tvu\tip\n' \
    >"$salle/travail/Vitrane.adresses"
printf 'poste6\t52:54:00:12:34:56\t%s\t2026-12-01T08:00:00\t\n' "${interface:-lo}" \
    >>"$salle/travail/Vitrane.adresses"

xs_start
photo() { # NAME WINDOW-ID
    sleep 0.3 # the last paint
    xs_shot "$2" "$images/$1.png" 0
    echo "  $1.png"
}

v_lancer "$salle/travail" "$programme"

xdotool key --clearmodifiers alt+p
c="$(v_chemins)"
v_taper_lignes "$salle/postes/poste1/" "$salle/postes/poste2/" "$salle/postes/poste3/"
sleep 1 # the marks, once typing rests
photo chemins "$c"
v_retour

v_ouvrir
q="$(xs_wait_focus '^ +Attention !$')"
photo question "$q"
xdotool key --clearmodifiers alt+o
d="$(xs_wait_focus '^Ouvrir$')"
xdotool type --delay 5 "$salle/documents/"
xdotool key Return
sleep 0.5
photo ouvrir "$d"
xdotool type --delay 5 "lecon-du-jour.txt"
xdotool key Return
xs_wait_gone "$d"
photo principale "$(xs_wait_focus 'Copier un fichier sur tous')"

v_copier
t="$(xs_wait_focus '^ Terminé $' 30)"
photo termine "$t"
xdotool key Return
xs_wait_gone "$t"

xdotool key --clearmodifiers alt+a
a="$(xs_wait_focus '^ Remarque $')"
photo apropos "$a"
xdotool key Return
xs_wait_gone "$a"
xdotool key --clearmodifiers alt+a
a="$(xs_wait_focus '^ Au secours ! $')"
photo aide "$a"
xdotool key Return
xs_wait_gone "$a"

xdotool key --clearmodifiers alt+p
c="$(v_chemins)"
xs_click "$c" 20 11 # "Aide" of the paths window
a="$(xs_wait_focus '^ Remarque $')"
photo aide-chemins "$a"
xdotool key Return
xs_wait_gone "$a"
xs_wait_active "$c"
# A line without its final separator, and a folder that does not exist: their marks, and
# the words of the red one.
xdotool key Tab Tab Tab
xdotool type --delay 5 "$salle/postes/poste4/garvel"
xdotool key Tab
xdotool type --delay 5 "$salle/postes/poste5/"
sleep 1.2
read -r cx cy cw ch < <(xs_geometry "$c")
xdotool mousemove --sync $((cx + 2 + 6)) $((cy + $(v_barre "$c" 317) + 2 + (1720 + 90 + 82) / 15))
sleep 1.5
photo_marges() { # NAME WINDOW-ID: with room around it for a tooltip
    xs_shot "$2" "$images/$1.png" 40
    echo "  $1.png"
}
photo_marges marques "$c"
xdotool mousemove 0 0
v_retour

v_copier
r="$(xs_wait_focus '^ Attention ! $' 30)"
photo rapport "$r"
xdotool key Return
xs_wait_gone "$r"

# A station that does not answer: the report offers to switch it on, since its hardware
# address is known, and the waiting window says what became of it.
xdotool key --clearmodifiers alt+p
c="$(v_chemins)"
xdotool key Tab Tab Tab Tab Tab
xdotool type --delay 5 '\\poste6\c\'
v_retour
v_copier
r="$(xs_wait_focus '^ Attention ! $' 60)"
photo rapport-allumer "$r"
xdotool key --clearmodifiers alt+a
w="$(xs_wait_focus '^ Allumage des postes $' 30)"
sleep 2 # its line, once the station has been tried
photo allumage "$w"
# "Annuler" stops the wait; the window then says so, and "Fermer" closes it.
xdotool key Return
sleep 1
xdotool key Return
xs_wait_gone "$w"
r="$(xs_wait_focus '^ Attention ! $' 30)"
xdotool key Return
xs_wait_gone "$r"

# A folder dropped on the window and copied onto two stations: the report says what
# went to each, and what did not, with its reason.
xdotool key --clearmodifiers alt+p
c="$(v_chemins)"
v_taper_lignes "$salle/postes/poste1/" "$salle/postes/poste2/" "" "" "" ""
v_retour
mkdir -p "$salle/postes/poste2/lecon-07"
printf 'ancienne version\n' >"$salle/postes/poste2/lecon-07/images"
xs_wait_focus 'Copier un fichier sur tous' >/dev/null
v_glisser "$glisseur" "$lecon"
q="$(xs_wait_focus '^ +Attention !$')"
xdotool key --clearmodifiers alt+o
xs_wait_gone "$q"
xs_wait_focus 'Copier un fichier sur tous' >/dev/null
v_copier
r="$(xs_wait_focus '^ Attention ! $' 30)"
photo rapport-dossier "$r"
xdotool key Return
xs_wait_gone "$r"

# The end of the lesson: the pupils' reports brought back from both stations, into a
# folder of the teacher's; the second station has none.
printf 'Réponses de Léa\r\n' >"$salle/postes/poste1/compte-rendu.odt"
mkdir -p "$salle/postes/poste1/compte-rendu-images"
head -c 120000 /dev/zero >"$salle/postes/poste1/compte-rendu-images/photo.jpg"
xs_wait_focus 'Copier un fichier sur tous' >/dev/null
xdotool key --clearmodifiers alt+r
d="$(xs_wait_focus '^ Ramasser $' 30)"
xdotool key ctrl+a
xdotool type --delay 5 'compte-rendu*'
xdotool key Tab ctrl+a
xdotool type --delay 5 "$salle/ramassage"
photo ramassage "$d"
xdotool key Return
xs_wait_gone "$d"
q="$(xs_wait_focus '^ +Attention !$')"
xdotool key --clearmodifiers alt+o
r="$(xs_wait_focus '^ Ramassage $' 30)"
photo rapport-ramassage "$r"
xdotool key Return
xs_wait_gone "$r"
v_quitter
v_attendre_fin
echo "Pictures in $images"
