#!/bin/sh
# Installs the build into a scratch prefix and checks that the command-line
# program tdw lies beside the program, and that a link to it in a bin folder
# of its own, as the settings pane makes one, works from there.
# Usage: installed_beside_program.sh BUILD_DIR
set -eu
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tdw-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
bin="$prefix/bin"
[ -x "$bin/tidewell" ] || { echo "no program in $bin"; exit 1; }
[ -x "$bin/tdw" ] || { echo "no tdw beside the program in $bin"; ls -l "$bin"; exit 1; }
# ssh's calls of tdw load no core: tdw does not need its library.
if readelf -d "$bin/tdw" | grep -q 'tidewell_core'; then echo "tdw needs the core's library"; exit 1; fi
# Run by hand, the installed tdw shows its usage.
"$bin/tdw" --help >"$prefix/usage" || { echo "tdw --help failed"; exit 1; }
grep -q 'tdw list' "$prefix/usage" || { cat "$prefix/usage"; exit 1; }

# Through the link it finds the installed core library and lists the
# demonstration devices.
home="$prefix/home"
mkdir -p "$home/bin" "$home/run"
chmod 700 "$home/run"
ln -s "$bin/tdw" "$home/bin/tdw"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
  TDW_DEMO=1 "$home/bin/tdw" list >"$prefix/list" || { echo "tdw list failed through the link"; exit 1; }
head -n 1 "$prefix/list" | grep -q '^Name	IPv4	Status	System	Server$' || { cat "$prefix/list"; exit 1; }
grep -q '^Kasse 1 · Café Rösterei	100.64.0.11	online	Linux	Kunden-Netz$' "$prefix/list" ||
  { cat "$prefix/list"; exit 1; }
