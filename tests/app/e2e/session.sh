#!/bin/sh
# Inside the private D-Bus session: the desktop around the application,
# then the scenarios.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

openbox --config-file "$here/openbox.xml" >"$TDW_E2E_WORK/openbox.log" 2>&1 &
desktop_pids=$!
start_tray
trap 'kill $desktop_pids 2>/dev/null || true; stop_tray' EXIT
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
