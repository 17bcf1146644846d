# A tidewell: URL that starts the application is carried out once the first
# snapshot is there: a VNC link opens the built-in viewer for the device (no
# server listens on the demo VNC port here, so the viewer reports the
# failed connection), and the main window opens as usual.
vnc_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TDW_DEMO_VNC_PORT=$vnc_port
fresh_home launch-url
start_app "tidewell://vnc/kasse-01"
wait_main_window >/dev/null || fail "no main window"
viewer=$(wait_window '^Kasse 1')
[ -n "$viewer" ] || fail "the launch URL did not open the viewer"
sleep 1
shot launch-url-viewer
stop_app
