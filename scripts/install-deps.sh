#!/bin/sh
# Installs the Debian packages of the named lists (one package a line, '#'
# starts a comment):
#   install-deps.sh run        what building and running Tidewell need
#                              (scripts/deps/run/*.txt)
#   install-deps.sh run test   that and what the tests, benchmarks and fuzz
#                              targets need besides (scripts/deps/test/*.txt)
# Without arguments: every list. Quick when everything is present: apt-get
# runs only for what is missing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 0 ] && set -- run test
lists=""
for group in "$@"; do
  case "$group" in
    run|test) ;;
    *) echo "install-deps.sh: unknown list '$group' (run or test)" >&2; exit 2 ;;
  esac
  lists="$lists $(ls "$here/deps/$group"/*.txt)"
done
# shellcheck disable=SC2086
wanted=$(cat $lists | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
# One dpkg-query for all of them; the missing ones are those it does not
# report as installed.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${Package} ${Status}\n' $wanted 2>/dev/null |
  awk '/ ok installed$/ {print $1}' | sort -u || true)
missing=$(printf '%s\n' "$wanted" | awk -v have="$installed" '
  BEGIN { n = split(have, list, "\n"); for (i = 1; i <= n; i++) ok[list[i]] = 1 }
  !($0 in ok) { printf "%s%s", sep, $0; sep = " " }')
[ -z "$missing" ] && exit 0
echo "Installing: $missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
