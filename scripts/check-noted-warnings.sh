#!/bin/sh
# check-noted-warnings.sh TREE: fails when an object of the release tree was
# compiled with a warning, and shows what the compiler said. The tree's
# launcher (scripts/note-warnings.sh) keeps each object's warnings beside it,
# so a warning counts whichever command compiled the object: make run, which
# never stops on a warning, or make test, for which a warning in a shipped
# source is an error. Objects the build no longer makes (their source is
# gone) are removed first, with what was noted of them.
set -eu
tree=$1
ninja -C "$tree" -t cleandead >/dev/null
find "$tree" -name '*.warnings' -type f -exec sh -c '
  for noted; do [ -f "${noted%.warnings}" ] || rm -f "$noted"; done' sh {} +
said=$(find "$tree" -name '*.warnings' -type f -exec cat {} +)
if [ -n "$said" ]; then
  printf '%s\n' "$said" >&2
  echo "The release build printed warnings (above); for make test a warning in a shipped source is an error." >&2
  exit 1
fi
