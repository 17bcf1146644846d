# With windows kept out of the taskbar the application starts in the tray
# only; a second launch without a URL opens the main window. Without a tray
# host the main window opens at start all the same.
fresh_home tray-only
mkdir -p "$XDG_CONFIG_HOME/Tidewell"
printf '[General]\nshowDockIcon=false\n' >"$XDG_CONFIG_HOME/Tidewell/Tidewell.conf"
start_app
wait_for 'timeout 5 xwininfo -tree -id "$(xdotool search --classname panel | head -n 1)" | grep -q "\"Tidewell\""' 10 \
  || fail "no tray icon"
sleep 3
has_main_window && fail "a main window opened although the taskbar is off"
TDW_DEMO=1 "$TDW_E2E_APP" || fail "second launch failed"
wait_main_window >/dev/null || fail "the second launch did not open the main window"
stop_app

stop_tray
fresh_home no-tray
mkdir -p "$XDG_CONFIG_HOME/Tidewell"
printf '[General]\nshowDockIcon=false\n' >"$XDG_CONFIG_HOME/Tidewell/Tidewell.conf"
start_app
wait_main_window >/dev/null || fail "without a tray host the main window must open"
stop_app
start_tray
