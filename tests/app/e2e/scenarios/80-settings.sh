# The settings window opens on the tab a tidewell://settings URL names,
# also while it is open, and keeps the last tab across a restart.
fresh_home settings
start_app
wait_window '^Tidewell$' >/dev/null
sleep 2
for tab in general server connections credentials about; do
  TDW_DEMO=1 "$TDW_E2E_APP" "tidewell://settings?tab=$tab" || fail "second launch failed"
  win=$(wait_window '^Einstellungen$')
  [ -n "$win" ] || fail "no settings window for $tab"
  wait_for "grep -q 'settingsTab=$tab' '$XDG_CONFIG_HOME/Tidewell/Tidewell.conf'" 10 \
    || fail "the settings window did not take the tab $tab"
  sleep 1
  shot "settings-window-$tab"
done
stop_app

# After a restart the window opens on the tab last shown.
start_app
wait_window '^Tidewell$' >/dev/null
TDW_DEMO=1 "$TDW_E2E_APP" "tidewell://settings" || fail "second launch failed"
wait_window '^Einstellungen$' >/dev/null || fail "no settings window after the restart"
grep -q 'settingsTab=about' "$XDG_CONFIG_HOME/Tidewell/Tidewell.conf" || fail "the stored tab changed"
sleep 1
shot settings-window-restart
stop_app
