#!/usr/bin/env bash
# The two windows on a desktop with a panel (openbox with its own title buttons, tint2):
# neither has a taskbar button, neither can be minimised, their message boxes and the
# report have no button either, and the keyboard goes back where it was.
set -Eeuo pipefail
programme="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/scripts/xsession.sh"
source "$here/scripts/pilote.sh"

v_espace bureau
racine="$V_TMP"
trap 'echec "line $LINENO"' ERR
echec() {
    echo "FAIL: $*" >&2
    xs_windows >&2 2>/dev/null || true
    cat "$racine/programme.log" >&2 2>/dev/null || true
    v_diagnostic >&2
    exit 1
}
export VLOG="$racine/programme.log"

# The panel as it is without any task (its clock, at the right end, left out).
panneau() {
    local w h
    read -r w h < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
    import -window root -crop "$((w - 160))x30+0+$((h - 30))" +repage "$1"
}

# No task button on the panel for a second: it stays as it was before the program.
sans_bouton_de_tache() {
    local fin=$((SECONDS + 1)) vu="$racine/panneau.png" ecart
    while :; do
        panneau "$vu"
        ecart="$(compare -metric AE "$racine/reference.png" "$vu" null: 2>&1 || true)"
        [ "$ecart" = 0 ] || echec "$1: the panel shows a task button ($ecart pixels differ)"
        [ $SECONDS -lt $fin ] || break
    done
}

hors_barre() { # ID NAME
    local etat
    etat="$(xprop -id "$1" _NET_WM_STATE)"
    case "$etat" in *_NET_WM_STATE_SKIP_TASKBAR*) ;; *) echec "$2: not kept off the taskbar: $etat" ;; esac
    sans_bouton_de_tache "$2"
}

non_minimisable() { # ID NAME
    local actions
    actions="$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS)"
    case "$actions" in *_NET_WM_ACTION_MINIMIZE*) echec "$2: may be minimised: $actions" ;; esac
    xdotool windowminimize "$1"
    sleep 1
    xwininfo -id "$1" | grep -q 'Map State: IsViewable' || echec "$2: minimised"
    ! xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || echec "$2: hidden"
}

# The window manager's own list of what the user may do to the window.
sans_action() { # ID NAME ACTION...
    local id="$1" nom="$2" actions a
    shift 2
    actions="$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)"
    for a in "$@"; do
        case "$actions" in *"_NET_WM_ACTION_$a,"* | *"_NET_WM_ACTION_$a") echec "$nom: may $a: $actions" ;; esac
    done
}

# Openbox draws its iconify and maximise buttons left of the close button: the 30 pixels
# there must look like 30 pixels of plain title bar.
sans_boutons_de_titre() { # ID NAME
    local x y w h l r t b a z ecart
    read -r x y w h < <(xs_geometry "$1")
    IFS=', ' read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p')
    [ "${t:-0}" -gt 4 ] || echec "$2: no title bar"
    a="$racine/boutons.png"
    z="$racine/titre.png"
    import -window root -crop "30x$((t - 4))+$((x + w + r - 50))+$((y - t + 2))" +repage "$a"
    import -window root -crop "30x$((t - 4))+$((x - l + 24))+$((y - t + 2))" +repage "$z"
    ecart="$(compare -metric AE "$a" "$z" null: 2>&1 || true)"
    [ "$ecart" = 0 ] || echec "$2: buttons beside the close button ($ecart pixels differ)"
}

# A bubble of the program is shown: a window of its own that the window manager does not
# manage.
bulle_visible() {
    local id
    for id in $(xwininfo -root -children | awk '/"Vitrane": \("vitrane"/ { print $1 }'); do
        xs_windows | grep -q "^$id"$'\t' && continue
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' && return 0
    done
    return 1
}

XS_BUREAU=1 xs_start
panneau "$racine/reference.png"
mkdir -p "$racine/travail"
v_lancer "$racine/travail" "$programme"
f="$(xs_wait_focus 'Copier un fichier sur tous')"
hors_barre "$f" "the main window"
non_minimisable "$f" "the main window"
sans_boutons_de_titre "$f" "the main window"
xs_wait_active "$f" || echec "the main window lost the keyboard"

# A message box of the main window, and the keyboard back after it.
xdotool key --clearmodifiers alt+a
m="$(xs_wait_focus '^ Remarque $')" || echec "no About box"
hors_barre "$m" "the About box"
sans_action "$m" "the About box" MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE
sans_boutons_de_titre "$m" "the About box"
xdotool key Return
xs_wait_gone "$m" || echec "the About box stayed"
xs_wait_active "$f" || echec "the keyboard did not come back to the main window"

# The question and the Open dialog: neither on the panel, and the keyboard back after them.
printf 'x\n' >"$racine/lecon.txt"
v_ouvrir
q="$(xs_wait_focus '^ +Attention !$')" || echec "no question"
hors_barre "$q" "the question"
xdotool key --clearmodifiers alt+o
d="$(xs_wait_focus '^Ouvrir$')" || echec "no Open dialog"
hors_barre "$d" "the Open dialog"
xdotool type --delay 5 "$racine/lecon.txt"
xdotool key Return
xs_wait_gone "$d" || echec "the Open dialog stayed"
xs_wait_active "$f" || echec "the keyboard did not come back to the main window after the Open dialog"

# The paths window, then the main window shown again.
xdotool key --clearmodifiers alt+p
c="$(v_chemins)" || echec "no paths window"
hors_barre "$c" "the paths window"
non_minimisable "$c" "the paths window"
# It cannot be moved: the window manager offers no move, by which its Alt+drag and its
# menu's "Move" go too.
sans_action "$c" "the paths window" MOVE RESIZE
v_taper_lignes "$racine/absent/"
# The last line keeps 40 characters: the 41st brings its bubble, which must not take the
# one click on "Retour" below it. (What is kept names a file in a folder that does not
# exist: nothing is written.)
xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Tab
xdotool type --delay 5 "$racine/absent/bbbbbbbbbbbbbbbbbbbb"
fin=$((SECONDS + 10))
until bulle_visible; do
    [ $SECONDS -lt $fin ] || echec "no bubble past the last line's 40 characters"
    sleep 0.1
done
v_retour
f="$(xs_wait_focus 'Copier un fichier sur tous')" || echec "Retour did not bring the main window back"
hors_barre "$f" "the main window, shown again"
non_minimisable "$f" "the main window, shown again"

# The report of a copy that failed: like a message box, moved and closed, nothing else.
v_copier
r="$(xs_wait_focus '^ Attention ! $' 30)" || echec "no report"
hors_barre "$r" "the report"
sans_action "$r" "the report" MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT
sans_boutons_de_titre "$r" "the report"
xdotool key Escape
xs_wait_gone "$r" || echec "the report stayed"
xs_wait_active "$f" || echec "the keyboard did not come back to the main window after the report"
v_quitter
v_attendre_fin || echec "the program did not end after Quitter"
echo "PASS: no taskbar button and no minimising, for both windows and their boxes"
