# Sourced after xsession.sh: drives the program from outside, as a person would, with
# real X events. Positions are the controls' own, in twips, turned into pixels (96 dpi).

# A scratch folder for one run (sets V_TMP); at the end, by any road, the program and
# the X session are stopped and the folder removed.
v_espace() { # NAME
    V_TMP="$(mktemp -d "/tmp/vitrane-$1-XXXXXX")"
    VPID=""
    VGLISSEUR=""
    trap v_finir EXIT
    trap "exit 130" INT TERM
}

v_finir() {
    [ -n "${VPID:-}" ] && kill "$VPID" 2>/dev/null || true
    [ -n "${VGLISSEUR:-}" ] && kill "$VGLISSEUR" 2>/dev/null || true
    xs_stop
    rm -rf "$V_TMP"
}

# The menu bar's height: the window's client height less the area below it.
v_barre() { # ID CLIENT_HEIGHT_PX
    local gx gy gw gh
    read -r gx gy gw gh < <(xs_geometry "$1")
    echo $((gh - $2))
}

# Click the centre of a control of the main window, given in twips.
v_clic_form1() { # LEFT TOP WIDTH HEIGHT
    local w mb
    w="$(xs_wait_window 'Copier un fichier sur tous')"
    mb="$(v_barre "$w" 138)"
    xs_click "$w" $((($1 + $3 / 2) / 15)) $((mb + ($2 + $4 / 2) / 15))
}

v_ouvrir() { v_clic_form1 705 1410 1230 630; }
v_copier() { v_clic_form1 2490 1410 1215 630; }
v_quitter() { v_clic_form1 5265 1395 1170 630; }

# The paths window: no title of its own, so the program's name.
v_chemins() { xs_wait_focus '^Vitrane$'; }

v_retour() {
    local w mb
    w="$(v_chemins)"
    mb="$(v_barre "$w" $((313 + 4)))"
    xs_click "$w" $((2 + (2850 + 615) / 15)) $((2 + mb + (4095 + 255) / 15))
}

# Starts the program in a folder; sets VPID.
v_lancer() { # FOLDER PROGRAM
    (cd "$1" && exec "$2") >"${VLOG:-/dev/null}" 2>&1 &
    VPID=$!
    xs_wait_focus 'Copier un fichier sur tous' >/dev/null
}

# Waits for the program to end by itself; its exit status.
v_attendre_fin() { # [SECONDS]
    local limit="${1:-15}" deadline
    deadline=$((SECONDS + limit))
    while kill -0 "$VPID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 124
        sleep 0.05
    done
    wait "$VPID"
}

# Chooses a file: "Ouvrir...", "Oui", the path typed in the Open dialog.
v_choisir() { # PATH
    v_ouvrir
    xs_wait_focus '^ +Attention !$' >/dev/null
    xdotool key --clearmodifiers alt+o
    local d
    d="$(xs_wait_focus '^Ouvrir$')"
    xdotool type --delay 5 "$1"
    xdotool key Return
    xs_wait_gone "$d" || return 1
    # As a person does: the next click once the window is back in front with the keyboard.
    xs_wait_focus 'Copier un fichier sur tous' >/dev/null
}

# The main window's Label on the screen: "X Y W H" (its place in twips, under the menu bar).
v_label() {
    local w gx gy gw gh mb
    w="$(xs_wait_window 'Copier un fichier sur tous')"
    read -r gx gy gw gh < <(xs_geometry "$w")
    mb="$(v_barre "$w" 138)"
    echo $((gx + 165 / 15)) $((gy + mb + 540 / 15)) $((6255 / 15)) $((435 / 15))
}

# The colour of one pixel of the screen, as #RRGGBB.
v_pixel() { # X Y
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.* \(#[0-9A-F]\{6\}\) .*/\1/p'
}

# Drags files from another program's window (GLISSEUR, tests/e2e/glisseur.cpp) onto the
# main window's label with the mouse, a real drag and drop across the X server, and
# releases them there once the label shows it takes them. The other program stays (sets
# VGLISSEUR), as a file manager does: the main window reads the names from it after the
# drop. What it said is in $V_TMP/glisseur.log.
v_glisser() { # GLISSEUR PATH...
    local glisseur="$1" g gx gy gw gh lx ly lw lh fx fy fw fh repos fin pas
    shift
    read -r lx ly lw lh < <(v_label)
    read -r fx fy fw fh < <(xs_geometry "$(xs_wait_window 'Copier un fichier sur tous')")
    repos="$(v_pixel $((lx + lw - 8)) $((ly + lh - 5)))"
    "$glisseur" "$@" >"$V_TMP/glisseur.log" 2>&1 &
    VGLISSEUR=$!
    g="$(xs_wait_window '^Glisseur$')" || return 1
    # Away from the main window.
    xdotool windowmove --sync "$g" 0 0
    read -r gx gy gw gh < <(xs_geometry "$g")
    if [ $((gx + gw)) -ge "$fx" ] && [ $((gy + gh)) -ge "$fy" ]; then
        echo "the drag's window is over the main window" >&2
        return 1
    fi
    # Pressed in it and moved, as a hand does: the drag starts there.
    xdotool mousemove --sync $((gx + gw / 2)) $((gy + gh / 2)) mousedown 1
    for pas in 5 10 20 30; do xdotool mousemove --sync $((gx + gw / 2 + pas)) $((gy + gh / 2 + pas)); done
    fin=$((SECONDS + 10))
    until grep -qx glisse "$V_TMP/glisseur.log"; do
        [ $SECONDS -lt $fin ] || { echo "the drag did not start" >&2; return 1; }
        xdotool mousemove_relative 1 1
        sleep 0.05
    done
    for pas in 4 3 2 1; do xdotool mousemove --sync $((lx + lw / 2 - pas * 40)) $((ly + lh / 2)); done
    fin=$((SECONDS + 10))
    until [ "$(v_pixel $((lx + lw - 8)) $((ly + lh - 5)))" != "$repos" ]; do
        [ $SECONDS -lt $fin ] || { echo "the label never showed the drag over it" >&2; return 1; }
        xdotool mousemove_relative -- 1 0
        sleep 0.05
    done
    xdotool mouseup 1
    fin=$((SECONDS + 10))
    until grep -qx 'copie\|deplace\|refuse' "$V_TMP/glisseur.log"; do
        [ $SECONDS -lt $fin ] || { echo "the drag did not end" >&2; return 1; }
        sleep 0.05
    done
    # Taken as a copy: a move would have the source delete the files.
    grep -qx copie "$V_TMP/glisseur.log" || { echo "the main window did not take the drop as a copy: $(tail -n 1 "$V_TMP/glisseur.log")" >&2; return 1; }
}

# Types the lines of the paths window, from the first one (where the caret starts).
v_taper_lignes() { # LINE...
    local l first=1
    for l in "$@"; do
        [ $first -eq 1 ] || xdotool key Tab
        first=0
        xdotool key ctrl+a BackSpace
        [ -z "$l" ] || xdotool type --delay 5 "$l"
    done
}

# For a failure's account: where the pointer is, and what the program is doing (a
# backtrace of each of its threads, when gdb is there), or that it is gone.
v_diagnostic() {
    xs_pointeur 2>/dev/null || true
    if [ -n "${VPID:-}" ] && kill -0 "$VPID" 2>/dev/null; then
        echo "--- the program still runs; its threads:"
        command -v gdb >/dev/null &&
            timeout 60 gdb -p "$VPID" -batch -ex "bt 25" -ex "thread apply all bt 8" 2>/dev/null |
            grep -E '^(Thread|#)' | head -n 150 || true
    else
        echo "--- the program is gone"
    fi
}
