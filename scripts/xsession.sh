# Sourced by the screenshot script and the end-to-end tests: a private X display with a
# light window manager, and helpers that wait for windows instead of sleeping.

# Starts Xvfb on a free display and openbox on it; sets DISPLAY and XSESSION_PIDS.
xs_start() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XSESSION_PIDS="$!"
    export DISPLAY=":$n"
    local deadline=$((SECONDS + 20))
    until xdpyinfo >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || { echo "Xvfb did not start" >&2; return 1; }
        sleep 0.05
    done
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
    openbox --config-file "$conf/rc.xml" >/dev/null 2>&1 &
    XSESSION_PIDS="$XSESSION_PIDS $!"
    deadline=$((SECONDS + 20))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
        [ $SECONDS -lt $deadline ] || { echo "openbox did not start" >&2; return 1; }
        sleep 0.05
    done
}

xs_stop() {
    local p
    for p in $XSESSION_PIDS; do kill "$p" 2>/dev/null || true; done
    for p in $XSESSION_PIDS; do wait "$p" 2>/dev/null || true; done
    [ -n "${XSESSION_TMP:-}" ] && rm -rf "$XSESSION_TMP"
    XSESSION_PIDS=""
}

# xs_wait_window REGEX [SECONDS]: prints the id of the visible window whose title
# matches, once it is mapped.
xs_wait_window() {
    local re="$1" limit="${2:-15}" id
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -lt $deadline ]; do
        id="$(xdotool search --onlyvisible --name "$re" 2>/dev/null | tail -n 1 || true)"
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    echo "no window matching '$re' within ${limit}s" >&2
    return 1
}

# xs_wait_gone ID [SECONDS]
xs_wait_gone() {
    local id="$1" limit="${2:-15}"
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -lt $deadline ]; do
        xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable" || return 0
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
