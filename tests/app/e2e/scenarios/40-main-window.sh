# The main window in demo mode: sidebar, device list and inspector side by
# side; a search typed into the toolbar's field narrows the list; a click
# selects a device for the inspector, whose menu shows on the screen as
# drawn; the keypad's Enter connects the selected device.
fresh_home main-window
export TDW_DEBUG_GRAB_DIR="$TDW_E2E_WORK/grabs-main"
mkdir -p "$TDW_DEBUG_GRAB_DIR"
start_app
win=$(wait_main_window) || fail "no main window"
xdotool windowactivate --sync "$win" 2>/dev/null || true
sleep 3
shot main-window-columns

# Positions inside the window (its client area): the search field at the
# right end of the toolbar, below the menu bar; the first row of the list
# right of the sidebar, below the column headers.
eval "$(xdotool getwindowgeometry --shell "$win")"
search_x=$((WIDTH - 120))
search_y=37
row_x=330
row_y=93

xdotool mousemove --window "$win" --sync $search_x $search_y click 1
sleep 0.3
xdotool type --delay 60 "kasse"
sleep 1
shot main-window-search

xdotool mousemove --window "$win" --sync $row_x $row_y click 1
sleep 1
shot main-window-selected

# The device's menu (a secondary click) is on the screen as it draws itself.
xdotool mousemove --window "$win" --sync $row_x $row_y click 3
screen_shows QMenu || fail "the device menu is not on the screen as drawn"
shot main-window-device-menu
xdotool key Escape
sleep 0.5

# Emptying the search shows every device again, the selection kept.
xdotool mousemove --window "$win" --sync $search_x $search_y click 1
xdotool key ctrl+a BackSpace
sleep 1
shot main-window-selected-all

# A search without a match: the no-results message over the list.
xdotool mousemove --window "$win" --sync $search_x $search_y click 1
xdotool type --delay 40 "zzz"
sleep 1
shot main-window-no-results
xdotool key ctrl+a BackSpace

# The keypad's Enter on a selected row connects like Return (the demo's
# connection is reported in a toast and the device becomes a recent one).
xdotool mousemove --window "$win" --sync $row_x $row_y click 1
sleep 0.5
xdotool key KP_Enter
wait_for "grep -q '^recents=' '$XDG_CONFIG_HOME/Tidewell/Tidewell.conf'" 10 \
  || fail "the keypad's Enter did not connect the selected device"
sleep 0.6 # the toast slides in
shot main-window-keypad-enter

# The smallest window: the list keeps its columns readable beside the
# sidebar and the inspector.
xdotool windowsize --sync "$win" 820 480 2>/dev/null || xdotool windowsize "$win" 820 480
sleep 1
shot main-window-smallest
xdotool windowsize "$win" "$WIDTH" "$HEIGHT"
sleep 1

# An administration page (through a tidewell: link): the page fills the
# detail area without the inspector, and the sidebar opens its group.
TDW_DEMO=1 "$TDW_E2E_APP" "tidewell://admin?section=users" || fail "second launch failed"
sleep 2
shot main-window-admin
grep -q "ASan\|AddressSanitizer\|runtime error" "$TDW_E2E_WORK/app.log" && fail "sanitizer report"
stop_app
