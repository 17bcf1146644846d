# A click on the tray icon opens the tray window beside the icon; typing
# narrows the list and Return connects the first match (the demo's
# connection is reported in a toast and the device becomes a recent one); a
# click outside closes the window, and the next click on the icon opens it
# again with the text kept; Escape empties the field, then closes.
fresh_home tray-popup
start_app
wait_main_window >/dev/null || fail "no main window"
panel=$(xdotool search --classname panel | head -n 1)
wait_for 'timeout 5 xwininfo -tree -id "$panel" | grep -q "\"Tidewell\""' 10 || fail "no tray icon"
icon=$(timeout 5 xwininfo -tree -id "$panel" | awk '/"Tidewell"/ {print $1; exit}')
sleep 2

# The tray window: the visible "Tidewell" window of 390 pixels and its edge.
tray_window() {
  for w in $(xdotool search --onlyvisible --name '^Tidewell$' 2>/dev/null); do
    width=$(window_geometry "$w" Width)
    [ "${width:-0}" -eq 392 ] && { echo "$w"; return 0; }
  done
  return 1
}

xdotool mousemove --window "$icon" 6 6 click 1
wait_for tray_window 10 || fail "a click on the tray icon did not open the tray window"
shot tray-popup-open
# Beside the icon at the top right of the screen.
popup=$(tray_window)
x=$(window_geometry "$popup" X)
y=$(window_geometry "$popup" Y)
[ -n "$x" ] && [ -n "$y" ] && [ "$x" -ge 1000 ] && [ "$y" -le 60 ] || fail "the tray window is not beside the icon ($x, $y)"

xdotool type --delay 60 "kanzlei nas"
sleep 0.5
shot tray-popup-search
xdotool key Return
wait_for "grep -q 'recents=kunden/6' '$XDG_CONFIG_HOME/Tidewell/Tidewell.conf'" 10 \
  || fail "Return did not connect the first match"
sleep 0.6 # the toast slides in
shot tray-popup-connected

xdotool mousemove 700 700 click 1
wait_for '! tray_window' 5 || fail "a click outside did not close the tray window"
sleep 0.5
xdotool mousemove --window "$icon" 6 6 click 1
wait_for tray_window 10 || fail "the tray window did not open again"
shot tray-popup-again
# A text lists the offline matches too, under their own header.
xdotool key Escape
xdotool type --delay 60 "kasse"
sleep 0.5
shot tray-popup-sections
xdotool key Escape
sleep 0.3
xdotool key Escape
wait_for '! tray_window' 5 || fail "Escape in the empty field did not close the tray window"
stop_app
