# The global hot key (Ctrl+Alt+Space without a stored choice: Alt+Space
# belongs to the window manager) toggles the quick-connect panel; when
# another client holds the key, the application logs the failure, runs
# without a hot key and says so in the general settings under the picker.
fresh_home hotkey
start_app
wait_main_window >/dev/null || fail "no main window"
# The key is grabbed a moment after the main window shows (later still under
# the sanitizers): a press that came too early is pressed again.
panel_shown=
for attempt in 1 2 3 4; do
  sleep 1
  xdotool key ctrl+alt+space
  if wait_for 'xdotool search --onlyvisible --name "^Schnellverbindung$"' 5 >/dev/null; then
    panel_shown=yes
    break
  fi
done
[ -n "$panel_shown" ] || fail "the hot key did not show the panel"
shot quick-connect-hot-key
xdotool key ctrl+alt+space
sleep 1
stop_app

fresh_home hotkey-taken
"$TDW_E2E_GRAB" ctrl-alt space >"$TDW_E2E_WORK/grab.out" &
grab_pid=$!
echo "$grab_pid" >>"$TDW_E2E_WORK/pids"
wait_for "grep -q grabbed '$TDW_E2E_WORK/grab.out'" 5 || fail "the other client did not get the key"
start_app
wait_main_window >/dev/null || fail "no main window"
wait_for "grep -q 'Tidewell: hotkey registration failed (10)' '$TDW_E2E_WORK/app.log'" 5 \
  || fail "no log line for the taken hot key"
TDW_DEMO=1 "$TDW_E2E_APP" "tidewell://settings?tab=general" || fail "second launch failed"
settings=$(wait_window '^Einstellungen$')
[ -n "$settings" ] || fail "no settings window"
sleep 1
shot settings-hot-key-taken
stop_app
kill "$grab_pid" 2>/dev/null || true
