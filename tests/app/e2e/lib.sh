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

# Prints FIELD ("X", "Y", "Width", …) of window ID's geometry, or nothing when
# the window is gone. Never asks for a window to be picked, as xwininfo does
# when given an empty id.
window_geometry() {
  [ -n "$1" ] || return 1
  timeout 5 xwininfo -id "$1" 2>/dev/null | awk -v f="$2" '
    f == "X" && /Absolute upper-left X:/ { print $4 }
    f == "Y" && /Absolute upper-left Y:/ { print $4 }
    f != "X" && f != "Y" && $1 == f ":" { print $2 }'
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

# The application started with start_app saves, once a second, what each of
# its visible windows draws (NAME.png) and where (NAME.geometry) into
# $TDW_DEBUG_GRAB_DIR. screen_shows NAME [X Y COLOUR] waits for a fresh
# grab of that window, reads the screen at its place (import -window root)
# and fails when the screen there is all black or differs from what the
# window drew; with X Y COLOUR (#rrggbb) that pixel of the window must also
# show about that colour on the screen (negative X or Y count from the
# right or bottom edge). Both pictures are kept in the output
# folder as NAME-screen.png and NAME-drawn.png.
screen_shows() {
  name=$1
  rm -f "$TDW_DEBUG_GRAB_DIR/$name.geometry"
  wait_for "[ -s '$TDW_DEBUG_GRAB_DIR/$name.geometry' ]" 10 || { echo "no picture of $name"; return 1; }
  sleep 0.2
  read -r gx gy gw gh <"$TDW_DEBUG_GRAB_DIR/$name.geometry"
  cp "$TDW_DEBUG_GRAB_DIR/$name.png" "$TDW_E2E_OUT/$name-drawn.png"
  import -silent -window root -crop "${gw}x${gh}+${gx}+${gy}" +repage "$TDW_E2E_OUT/$name-screen.png"
  brightest=$(convert "$TDW_E2E_OUT/$name-screen.png" -format '%[fx:maxima]' info:)
  awk "BEGIN { exit !($brightest > 0.1) }" || { echo "the screen shows $name all black"; return 1; }
  # Mean absolute difference of the channels (0 … 1): what changed in the
  # second between drawing and reading (a clock, a statistics line) stays small.
  difference=$(compare -metric MAE "$TDW_E2E_OUT/$name-screen.png" "$TDW_E2E_OUT/$name-drawn.png" null: 2>&1 |
    sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
  awk "BEGIN { exit !(\"$difference\" != \"\" && $difference < 0.05) }" ||
    { echo "the screen differs from what $name drew ($difference)"; return 1; }
  if [ $# -ge 4 ]; then
    # A negative place counts from the right or bottom edge.
    px=$2; py=$3
    [ "$px" -lt 0 ] && px=$((gw + px))
    [ "$py" -lt 0 ] && py=$((gh + py))
    seen=$(convert "$TDW_E2E_OUT/$name-screen.png" -format "%[hex:p{$px,$py}]" info: | cut -c1-6)
    want=$(echo "$4" | tr -d '#' | tr a-f A-F)
    close_colour "$seen" "$want" || { echo "the screen shows #$seen at $px,$py of $name, not #$want"; return 1; }
  fi
}

# True when two colours RRGGBB (hex, upper case) differ by at most 12 in
# every channel.
close_colour() {
  awk -v a="$1" -v b="$2" 'function h(s, i) { return index("0123456789ABCDEF", substr(s, i, 1)) - 1 }
    function c(s, k) { return h(s, 2 * k + 1) * 16 + h(s, 2 * k + 2) }
    BEGIN { for (k = 0; k < 3; k++) { d = c(a, k) - c(b, k); if (d < -12 || d > 12) exit 1 } exit 0 }'
}
