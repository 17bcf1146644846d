# The global hot key (Alt+Space) toggles the quick-connect panel; when
# another client holds the key, the application logs the failure and runs
# without a hot key.
fresh_home hotkey
start_app
wait_main_window >/dev/null || fail "no main window"
sleep 1
xdotool key alt+space
wait_for 'xdotool search --onlyvisible --classname tidewell --name "^Schnellverbindung$"' 5 \
  || wait_for 'xdotool search --onlyvisible --name "^Schnellverbindung$"' 5 \
  || fail "the hot key did not show the panel"
shot quick-connect-hot-key
xdotool key alt+space
sleep 1
stop_app

fresh_home hotkey-taken
"$TDW_E2E_GRAB" alt space &
grab_pid=$!
echo "$grab_pid" >>"$TDW_E2E_WORK/pids"
sleep 0.5
start_app
wait_main_window >/dev/null || fail "no main window"
wait_for "grep -q 'Tidewell: hotkey registration failed (10)' '$TDW_E2E_WORK/app.log'" 5 \
  || fail "no log line for the taken hot key"
stop_app
kill "$grab_pid" 2>/dev/null || true
