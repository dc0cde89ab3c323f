# Sourced by the screenshot script and the end-to-end tests: a private X display with a
# light window manager, and helpers that wait for windows instead of sleeping.

# Starts Xvfb on a free display and openbox on it; sets DISPLAY and XSESSION_PIDS. With
# XS_BUREAU=1, openbox keeps its own title buttons and a panel (tint2) shows the tasks, as
# on a desktop.
xs_start() {
    # Xvfb picks a free display itself and tells which: no clash with another server,
    # even one that shares no /tmp with us.
    local numero
    numero="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numero" >/dev/null 2>&1 &
    XSESSION_PIDS="$!"
    local deadline=$((SECONDS + 20))
    until [ -s "$numero" ]; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$XSESSION_PIDS" 2>/dev/null; then
            echo "Xvfb did not start" >&2
            rm -f "$numero"
            return 1
        fi
        sleep 0.05
    done
    export DISPLAY=":$(head -n 1 "$numero")"
    rm -f "$numero"
    local conf
    conf="$(mktemp -d)"
    XSESSION_TMP="$conf"
    # Windows go where the program puts them; no desktop margins.
    cat >"$conf/rc.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><titleLayout>NLC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
</openbox_config>
XML
    [ -n "${XS_BUREAU:-}" ] && sed -i '/titleLayout/d' "$conf/rc.xml"
    # Ready once it runs its start-up command: windows mapped earlier may go unmanaged.
    openbox --config-file "$conf/rc.xml" --startup "touch $conf/pret" >/dev/null 2>&1 &
    XSESSION_PIDS="$XSESSION_PIDS $!"
    deadline=$((SECONDS + 20))
    until [ -e "$conf/pret" ]; do
        [ $SECONDS -lt $deadline ] || { echo "openbox did not start" >&2; return 1; }
        sleep 0.05
    done
    if [ -n "${XS_BUREAU:-}" ]; then
        HOME="$conf" tint2 >/dev/null 2>&1 &
        XSESSION_PIDS="$XSESSION_PIDS $!"
        deadline=$((SECONDS + 20))
        until xwininfo -root -tree 2>/dev/null | grep -q '"tint2"'; do
            [ $SECONDS -lt $deadline ] || { echo "tint2 did not start" >&2; return 1; }
            sleep 0.05
        done
        sleep 0.5 # its first paint
    fi
}

xs_stop() {
    local p
    XSESSION_PIDS="${XSESSION_PIDS:-}"
    for p in $XSESSION_PIDS; do kill "$p" 2>/dev/null || true; done
    for p in $XSESSION_PIDS; do wait "$p" 2>/dev/null || true; done
    [ -n "${XSESSION_TMP:-}" ] && rm -rf "$XSESSION_TMP"
    XSESSION_PIDS=""
}

# xs_windows: "ID<tab>TITLE" for every window the window manager shows.
xs_windows() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ','); do
        printf '%s\t%s\n' "$id" \
            "$(xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')"
    done
}

# xs_find_window REGEX: the id of the newest shown window whose title matches.
xs_find_window() {
    xs_windows | awk -F '\t' -v re="$1" '$2 ~ re { id = $1 } END { if (id) print id; else exit 1 }'
}

# xs_wait_window REGEX [SECONDS]: prints the id of the shown window whose title
# matches, once the window manager shows it.
xs_wait_window() {
    local re="$1" limit="${2:-15}" id
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -lt $deadline ]; do
        if id="$(xs_find_window "$re")"; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    echo "no window matching '$re' within ${limit}s" >&2
    return 1
}

# xs_wait_active ID [SECONDS]: waits until the window has the keyboard, so that keys
# typed next go to it. The window manager may leave the keyboard on the window used last
# (openbox does when the new window's user time is older than that one's): after 10 s, a
# person clicks on it, and so does this.
xs_wait_active() {
    local id="$1" limit="${2:-30}" actif
    local deadline=$((SECONDS + limit)) clic=$((SECONDS + 10))
    while [ $SECONDS -lt $deadline ]; do
        actif="$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# //p')"
        [ $((actif)) -eq $((id)) ] 2>/dev/null && return 0
        if [ $SECONDS -ge $clic ]; then
            xdotool windowactivate "$id" 2>/dev/null || true
            clic=$deadline
        fi
        sleep 0.05
    done
    echo "window $id never got the keyboard" >&2
    return 1
}

# xs_wait_focus REGEX [SECONDS]: xs_wait_window, then xs_wait_active.
xs_wait_focus() {
    local id
    id="$(xs_wait_window "$@")" || return 1
    xs_wait_active "$id" || return 1
    echo "$id"
}

# xs_wait_gone ID [SECONDS]: waits until the window is no longer shown.
xs_wait_gone() {
    local id="$1" limit="${2:-15}"
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -lt $deadline ]; do
        xs_windows | awk -F '\t' -v id="$id" '$1 == id { f = 1 } END { exit f }' && return 0
        sleep 0.05
    done
    return 1
}

# xs_geometry ID: prints "X Y W H" of the window's client area on the screen.
xs_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# xs_click ID X Y: a left click at client coordinates of the window.
xs_click() {
    local gx gy gw gh
    read -r gx gy gw gh < <(xs_geometry "$1")
    xdotool mousemove --sync $((gx + $2)) $((gy + $3)) click 1
}

# xs_shot ID FILE [MARGIN]: a PNG of the window with its frame (and MARGIN pixels around).
xs_shot() {
    local id="$1" file="$2" m="${3:-0}" gx gy gw gh
    read -r gx gy gw gh < <(xs_geometry "$id")
    local top=0 left=0 right=0 bottom=0
    local ext
    ext="$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')"
    if [ -n "$ext" ]; then IFS=', ' read -r left right top bottom <<<"$ext"; fi
    import -window root -crop "$((gw + left + right + 2 * m))x$((gh + top + bottom + 2 * m))+$((gx - left - m))+$((gy - top - m))" +repage "$file"
}

# xs_pointeur: where the pointer is, which window is under it, and the modifier keys and
# buttons held (Shift 1, Control 4, Alt 8, button 1 256), for a failure's account.
xs_pointeur() {
    python3 - <<'PY'
import ctypes
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
x.XDefaultRootWindow.restype = ctypes.c_ulong
racine = x.XDefaultRootWindow(d)
r, enfant = ctypes.c_ulong(), ctypes.c_ulong()
rx, ry, wx, wy = (ctypes.c_int() for _ in range(4))
masque = ctypes.c_uint()
x.XQueryPointer(d, ctypes.c_ulong(racine), ctypes.byref(r), ctypes.byref(enfant),
                ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy),
                ctypes.byref(masque))
print("pointer at %d,%d over 0x%x, modifiers and buttons 0x%x"
      % (rx.value, ry.value, enfant.value, masque.value))
PY
}
