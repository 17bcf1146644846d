# The device inspector of demo devices in a window of the inspector
# column's width: one screenshot per tab, an offline device with an
# expired key, the further details, the narrowest column, a very long
# name, and toasts.
preview="$(dirname "$TDW_E2E_APP")/../tests/tdw_detail_preview"
[ -x "$preview" ] || fail "no inspector preview program at $preview"

show_inspector() {
  name=$1
  shift
  fresh_home "inspector-$name"
  if [ -n "${details:-}" ]; then
    mkdir -p "$XDG_CONFIG_HOME/Tidewell"
    printf '[General]\ninspectorShowDetails=true\n' >"$XDG_CONFIG_HOME/Tidewell/Tidewell.conf"
  fi
  "$preview" "$@" >"$TDW_E2E_WORK/preview.log" 2>&1 &
  preview_pid=$!
  echo "$preview_pid" >>"$TDW_E2E_WORK/pids"
  wait_window '^Inspektor-Vorschau$' >/dev/null || fail "no inspector for $*: $(cat "$TDW_E2E_WORK/preview.log")"
  sleep 0.6
  shot "inspector-$name"
  kill -TERM "$preview_pid" 2>/dev/null || true
  wait "$preview_pid" 2>/dev/null || true
}

for tab in overview access notes admin; do
  show_inspector "router-$tab" kunden/17 "$tab"
done
show_inspector expired-offline kunden/20 overview
details=1
show_inspector details kunden/17 overview
show_inspector details-offline kunden/20 overview
details=""
show_inspector notes-praxis kunden/3 notes
show_inspector narrow kunden/17 overview 300
# A 300-character name: two lines, the second ending in "…".
long_name=""
for part in 1 2 3 4 5 6 7 8 9 10; do long_name="${long_name}Werkstatt-Halle-Lager-Nord-$part "; done
long_name="${long_name}$(printf 'x%.0s' $(seq 1 $((300 - ${#long_name}))))"
export TDW_PREVIEW_ALIAS="$long_name"
show_inspector long-name kunden/17 overview
unset TDW_PREVIEW_ALIAS
show_inspector toast kunden/6 overview 340 "IPv4 kopiert"
show_inspector toast-error kunden/6 access 340 "!Headscale-API: 403 – der API-Key darf diese Aktion nicht ausführen, bitte in den Einstellungen einen anderen Schlüssel hinterlegen"
