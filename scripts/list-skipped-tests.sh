#!/bin/sh
# Lists the tests that skipped in the last run of each named build tree,
# each with its reason, as the test programs wrote them to
# TREE/skipped-tests.txt (tests/support/skipped_tests.h).
# Usage: list-skipped-tests.sh TREE [TREE ...]
set -eu
for tree in "$@"; do
  list="$tree/skipped-tests.txt"
  if [ -s "$list" ]; then
    echo "Skipped tests in $tree:"
    sort "$list" | while IFS='	' read -r name reason; do
      echo "  $name: $reason"
    done
  else
    echo "Skipped tests in $tree: none"
  fi
done
