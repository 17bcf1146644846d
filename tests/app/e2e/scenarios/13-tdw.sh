# The command-line program tdw, run through a link in a bin folder of its
# own as the settings pane installs it. Against the running application:
# `tdw vnc` opens the built-in viewer for the device (no server listens on
# the demo VNC port here, so the viewer reports the failed connection) and
# `tdw ssh` connects the device, which becomes a recent one; for a device it
# does not know the application answers so, and tdw fails with a German
# line. With no application running, `tdw vnc` starts it with the action.
tdw_link="$TDW_E2E_WORK/bin/tdw"
mkdir -p "$TDW_E2E_WORK/bin"
ln -sf "$(cd "$(dirname "$TDW_E2E_APP")" && pwd)/tdw" "$tdw_link"
vnc_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TDW_DEMO_VNC_PORT=$vnc_port

fresh_home tdw-running
start_app
wait_main_window >/dev/null || fail "no main window"
sleep 2
TDW_DEMO=1 "$tdw_link" vnc kasse-01 || fail "tdw vnc failed"
viewer=$(wait_window '^Kasse 1')
[ -n "$viewer" ] || fail "tdw vnc did not open the viewer"
TDW_DEMO=1 "$tdw_link" ssh kanzlei-mac-mini || fail "tdw ssh failed"
wait_for "grep -q '^recents=.*kunden/7' '$XDG_CONFIG_HOME/Tidewell/Tidewell.conf'" 10 \
  || fail "tdw ssh did not connect the device"
if said=$(TDW_DEMO=1 "$tdw_link" ssh gibtsnicht 2>&1); then fail "tdw ssh gibtsnicht reported success"; fi
[ "$said" = "tdw: Kein Gerät „gibtsnicht“ gefunden." ] || fail "tdw ssh gibtsnicht said: $said"
sleep 0.6 # the toast slides in
shot tdw-running
stop_app

# Nothing runs in this home: tdw starts the application, in a session of its
# own, which carries out the action once its first snapshot is there.
fresh_home tdw-start
TDW_DEMO=1 "$tdw_link" vnc kasse-01 || fail "tdw did not start the application"
viewer=$(wait_window '^Kasse 1')
[ -n "$viewer" ] || fail "the started application did not open the viewer"
started_pid=$(xdotool getwindowpid "$viewer")
[ -n "$started_pid" ] || fail "no process id for the started application's viewer"
echo "$started_pid" >>"$TDW_E2E_WORK/pids"
shot tdw-started
kill -TERM "$started_pid"
wait_for "! kill -0 $started_pid" 15 || fail "the started application did not end"
