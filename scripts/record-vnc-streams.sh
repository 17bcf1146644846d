#!/bin/sh
# Records the VNC server streams that the decoder tests and the VNC
# benchmarks replay (tests/data/vnc/streams/*.rfb.gz), and, small, the seeds
# of the VNC stream fuzz target.
#
# A private Xvnc (TigerVNC, loopback only, no authentication) shows an
# ordinary desktop: a terminal whose text scrolls, a window that is moved
# about, a photo-like picture that changes every second and a clock.
# tests/vnc/tools/record_streams.py records the screen over five connections
# at once, one per encoding (Raw, Hextile, ZRLE, Tight, Tight with JPEG,
# each with the client's own list for that encoding, without CopyRect),
# asking each for ten updates a second, so every recording holds the same
# changes: about 200 updates in the default 20 seconds. Before the
# recordings end, the activity stops and the screen comes to rest, so that
# every recording ends with the same picture.
#
# Needs Xvnc (tigervnc-standalone-server), xterm, xclock, xlogo and xwud
# (x11-apps), xsetroot (x11-xserver-utils), xdotool and python3.
#
# Usage: scripts/record-vnc-streams.sh [OUTPUT_DIR] [SECONDS] [WIDTHxHEIGHT]
#   defaults: tests/data/vnc/streams, 20, 1280x800
#   the fuzz seeds (fuzz/vnc_stream_corpus): scripts/record-vnc-streams.sh
#   /tmp/seeds 3 160x100, then each file without its first 8 bytes
#   ("TDWRFB1\n") is a seed; the Raw one keeps its first message and then
#   whole updates after the full-screen one, up to 32 KiB.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/tests/data/vnc/streams}
seconds=${2:-20}
size=${3:-1280x800}
recorder=$here/tests/vnc/tools/record_streams.py
width=${size%x*}
height=${size#*x}

for tool in Xvnc xterm xclock xlogo xwud xsetroot xdotool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "record-vnc-streams.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
exec 3>"$work/display"
Xvnc -displayfd 3 -geometry "$size" -depth 24 -rfbport "$port" -interface 127.0.0.1 -localhost \
  -SecurityTypes None -AlwaysShared -nolisten tcp >"$work/xvnc.log" 2>&1 &
pids="$pids $!"
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

# The layout, in parts of the screen (at 1280 x 800: the terminal 96 x 32
# characters at 24,24, the picture 360 x 240 at 700,60, the clock 160 x 160
# at 1090,24, the window 220 x 220 going round between 720,480 and 1040,560).
pct() { echo $(($1 * $2 / 1000)); }
margin=$(pct "$width" 19)
columns=$(($(pct "$width" 450) / 6)) rows=$(($(pct "$height" 520) / 13))
photo_w=$(pct "$width" 281) photo_h=$(pct "$height" 300)
photo_x=$(pct "$width" 547) photo_y=$(pct "$height" 75)
clock=$(pct "$width" 125) clock_x=$(pct "$width" 852)
logo=$(pct "$width" 172)
left=$(pct "$width" 562) right=$(pct "$width" 812) top=$(pct "$height" 600) bottom=$(pct "$height" 700)
step_x=$(($(pct "$width" 9) + 1)) step_y=$(($(pct "$height" 15) + 1))
pictures=$((${seconds%.*} + 2))

echo "pictures …"
python3 "$recorder" pictures "$work/pictures" "$photo_w" "$photo_h" "$pictures"

# The desktop: a plain background, a terminal, a clock, a window to move,
# the first picture.
xsetroot -solid '#5E6A78'
xterm -geometry "${columns}x$rows+$margin+$margin" -bg white -fg black -e sh -c \
  "while [ ! -e '$work/go' ]; do sleep 0.05; done;
   while IFS= read -r line && [ ! -e '$work/stop' ]; do printf '%s\n' \"\$line\"; sleep 0.04; done \
     < /usr/share/common-licenses/GPL-3;
   sleep 3600" 2>/dev/null &
pids="$pids $!"
xclock -geometry "${clock}x$clock+$clock_x+$margin" -update 1 &
clock_pid=$!
pids="$pids $clock_pid"
xlogo -geometry "${logo}x$logo+$left+$top" &
pids="$pids $!"
xwud -in "$work/pictures/photo-00.xwd" -geometry "+$photo_x+$photo_y" &
shown=$!
pids="$pids $shown"
sleep 2
logo_window=$(xdotool search --sync --class xlogo | head -n1)

echo "recording $seconds s …"
python3 "$recorder" record "$port" "$out" "$work/ready" "$work/end" &
recording=$!
for _ in $(seq 200); do [ -e "$work/ready" ] && break; sleep 0.05; done
touch "$work/go"

# The activity: the window goes round its rectangle, ten steps a second, and
# the picture changes every ten steps (the next one is shown above the last
# before that goes).
x=$left y=$top dx=$step_x dy=0 step=0
end=$(($(date +%s) + ${seconds%.*}))
while [ "$(date +%s)" -lt "$end" ]; do
  x=$((x + dx)) y=$((y + dy))
  [ "$x" -ge "$right" ] && dx=0 dy=$step_y && x=$right
  [ "$y" -ge "$bottom" ] && dx=-$step_x dy=0 && y=$bottom
  [ "$x" -le "$left" ] && [ "$dx" -lt 0 ] && dx=0 dy=-$step_y && x=$left
  [ "$y" -le "$top" ] && [ "$dy" -lt 0 ] && dx=$step_x dy=0 && y=$top
  xdotool windowmove "$logo_window" "$x" "$y"
  step=$((step + 1))
  if [ $((step % 10)) -eq 0 ]; then
    xwud -in "$work/pictures/photo-$(printf %02d $((step / 10 % pictures)))".xwd -geometry "+$photo_x+$photo_y" &
    next=$!
    pids="$pids $next"
    sleep 0.05
    kill "$shown" 2>/dev/null || true
    shown=$next
  fi
  sleep 0.1
done
# At rest: the text stops, the clock goes; then the last request.
touch "$work/stop"
kill "$clock_pid"
sleep 1.5
touch "$work/end"
wait "$recording"
