#!/bin/sh
# Installs the build into a scratch prefix and checks that the SSH password
# helper lies beside the program.
# Usage: installed_beside_program.sh BUILD_DIR
set -eu
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tdw-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
bin="$prefix/bin"
[ -x "$bin/tidewell" ] || { echo "no program in $bin"; exit 1; }
[ -x "$bin/tdw" ] || { echo "no helper beside the program in $bin"; ls -l "$bin"; exit 1; }
# Run by hand, the installed helper says what it is for.
status=0
"$bin/tdw" --help 2>"$prefix/usage" || status=$?
[ "$status" -eq 2 ] || { echo "tdw --help exited with $status"; exit 1; }
grep -q 'SSH_ASKPASS' "$prefix/usage" || { cat "$prefix/usage"; exit 1; }
