# Helpers for the end-to-end scenarios (sourced). Each scenario runs in a
# subshell with `set -eu`; a failing command fails the scenario.

# A fresh home for one application run: configuration, cache, runtime.
fresh_home() {
  home="$TDW_E2E_WORK/home-$1"
  rm -rf "$home"
  mkdir -p "$home/config" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime"
}

# Starts the application in demo mode; its output goes to $TDW_E2E_WORK/app.log.
# Extra arguments are passed to the program.
start_app() {
  TDW_DEMO=1 "$TDW_E2E_APP" "$@" >"$TDW_E2E_WORK/app.log" 2>&1 &
  app_pid=$!
  echo "$app_pid" >>"$TDW_E2E_WORK/pids"
}

# Waits (up to 30 s) until a window whose name matches the pattern is
# mapped; prints its id.
wait_window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# Waits (up to 30 s) for the application's main window (a visible
# "Tidewell" window larger than the tray icon); prints its id.
wait_main_window() {
  i=0
  while [ $i -lt 300 ]; do
    for w in $(xdotool search --onlyvisible --name '^Tidewell$' 2>/dev/null); do
      width=$(xwininfo -id "$w" | awk '/Width:/ {print $2}')
      [ "${width:-0}" -ge 400 ] && { echo "$w"; return 0; }
    done
    i=$((i + 1))
    sleep 0.1
  done
  return 1
}

# True while the application shows a main window.
has_main_window() {
  for w in $(xdotool search --onlyvisible --name '^Tidewell$' 2>/dev/null); do
    width=$(xwininfo -id "$w" | awk '/Width:/ {print $2}')
    [ "${width:-0}" -ge 400 ] && return 0
  done
  return 1
}

# The tray host, started by the session; scenarios may stop and restart it.
start_tray() {
  trayer --edge top --align right --widthtype request --height 24 --transparent false \
    --tint 0x303030 --SetDockType true >>"$TDW_E2E_WORK/trayer.log" 2>&1 &
  echo $! >"$TDW_E2E_WORK/trayer.pid"
  sleep 0.5
}
stop_tray() {
  kill "$(cat "$TDW_E2E_WORK/trayer.pid")" 2>/dev/null || true
  sleep 0.5
}

# Waits up to $2 seconds (default 10) for a condition command to succeed.
wait_for() {
  cond=$1
  limit=${2:-10}
  i=0
  while ! eval "$cond" >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -gt $((limit * 10)) ] && { echo "timed out waiting for: $cond"; return 1; }
    sleep 0.1
  done
}

# Saves a screenshot of the whole screen as $TDW_E2E_OUT/NAME.png.
shot() {
  sleep 0.4
  "$TDW_E2E_SHOT" "$TDW_E2E_OUT/$1.png"
}

# Sends SIGTERM and expects the application to end with status 0.
stop_app() {
  kill -TERM "$app_pid"
  status=0
  wait "$app_pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "application ended with status $status"; cat "$TDW_E2E_WORK/app.log"; return 1
  fi
}

stop_all_apps() {
  [ -f "$TDW_E2E_WORK/pids" ] || return 0
  for pid in $(cat "$TDW_E2E_WORK/pids"); do kill -KILL "$pid" 2>/dev/null || true; done
  rm -f "$TDW_E2E_WORK/pids"
}

fail() {
  echo "$*"
  [ -f "$TDW_E2E_WORK/app.log" ] && cat "$TDW_E2E_WORK/app.log"
  return 1
}
