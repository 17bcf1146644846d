# The application starts in demo mode with its main window and tray icon,
# takes a second launch's URL, and quits with status 0 on SIGTERM.
fresh_home start
start_app
wait_main_window >/dev/null || fail "no main window"
# The tray icon sits in the tray host's panel.
wait_for 'timeout 5 xwininfo -tree -id "$(xdotool search --classname panel | head -n 1)" | grep -q "\"Tidewell\""' 10 \
  || fail "no tray icon in the tray host"
sleep 2
shot main-window-demo

# A second launch hands its URL to the running one and exits at once.
TDW_DEMO=1 "$TDW_E2E_APP" "tidewell://settings?tab=about" || fail "second launch failed"
wait_for "grep -q 'settingsTab=about' '$XDG_CONFIG_HOME/Tidewell/Tidewell.conf'" 10 \
  || fail "the running instance did not take the URL"
kill -0 "$app_pid" || fail "the first instance is gone"
stop_app
