# A tidewell://quick link shows the quick-connect panel in its place the
# first time already; the hot key shows it on the screen under the pointer;
# typing ranks the devices, Tab steps the action, Escape closes it; the hot
# key shows it again with an empty field and hides it once more.
fresh_home quick-connect
start_app
wait_main_window >/dev/null || fail "no main window"
sleep 2

quick_panel() { xdotool search --onlyvisible --name '^Schnellverbindung$' 2>/dev/null | head -n 1; }
panel_shown() { [ -n "$(quick_panel)" ]; }
# Under Xvfb a key combination sent with xdotool now and then reaches no
# one (about one run in five), and on a busy machine one may arrive late:
# the hot key is pressed again when a press changed nothing within five
# seconds, or when a late press undid the change a second later.
hot_key_until() {
  for attempt in 1 2 3; do
    xdotool key ctrl+alt+space
    wait_for "$1" 5 && sleep 1 && eval "$1" && return 0
  done
  return 1
}

# Shown the first time through a link, the panel is already in its place.
xdotool mousemove 400 300
TDW_DEMO=1 "$TDW_E2E_APP" "tidewell://quick?q=nas" || fail "second launch failed"
wait_for panel_shown 10 || fail "the link did not show the panel"
sleep 0.5
shot quick-connect-link
w=$(quick_panel)
x=$(window_geometry "$w" X)
y=$(window_geometry "$w" Y)
[ -n "$x" ] && [ -n "$y" ] && [ "$x" -ge 400 ] && [ "$x" -le 520 ] && [ "$y" -ge 200 ] || fail "the panel is not in its place ($x, $y)"
xdotool key Escape
wait_for '! panel_shown' 5 || fail "Escape did not close the panel"

hot_key_until panel_shown || fail "the hot key did not show the panel"
sleep 0.5
shot quick-connect-empty
w=$(quick_panel)
x=$(window_geometry "$w" X)
[ -n "$x" ] && [ "$x" -ge 400 ] && [ "$x" -le 520 ] || fail "the panel is not centred on the screen ($x)"

xdotool type --delay 60 "kasse"
sleep 0.5
xdotool key Down Tab
sleep 0.5
shot quick-connect-search
# Nothing matches: the card says so.
xdotool key ctrl+a
xdotool type --delay 60 "zzz"
sleep 0.5
shot quick-connect-nothing
xdotool key Escape
wait_for '! panel_shown' 5 || fail "Escape did not close the panel"

hot_key_until panel_shown || fail "the hot key did not show the panel again"
hot_key_until '! panel_shown' || fail "the hot key did not hide the panel"
stop_app
