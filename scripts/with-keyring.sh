#!/bin/sh
# Runs a command inside a private D-Bus session with a freshly unlocked
# gnome-keyring in a throw-away home, so tests never touch the user's keyring.
# Usage: dbus-run-session -- scripts/with-keyring.sh COMMAND...
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tdw-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# --unlock reads the login password from stdin and creates the login keyring.
eval "$(printf 'tdw-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
[ -n "${GNOME_KEYRING_PID:-}" ] && trap 'kill "$GNOME_KEYRING_PID" 2>/dev/null || true; rm -rf "$scratch"' EXIT
"$@"
