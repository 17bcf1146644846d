#!/bin/sh
# Inside the private D-Bus session: the desktop around the application,
# then the scenarios.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

openbox --config-file "$here/openbox.xml" >"$TDW_E2E_WORK/openbox.log" 2>&1 &
desktop_pids=$!
trayer --edge top --align right --widthtype request --height 24 --transparent false \
  --tint 0x303030 --SetDockType true >"$TDW_E2E_WORK/trayer.log" 2>&1 &
desktop_pids="$desktop_pids $!"
trap 'kill $desktop_pids 2>/dev/null || true' EXIT
sleep 1

if [ $# -gt 0 ]; then
  scenarios="$*"
else
  scenarios=$(ls "$here"/scenarios/*.sh)
fi
failed=0
for scenario in $scenarios; do
  name=$(basename "$scenario" .sh)
  echo "== $name"
  if ( . "$scenario" ); then
    echo "ok $name"
  else
    echo "FAILED $name"
    failed=1
  fi
  stop_all_apps
done
exit $failed
