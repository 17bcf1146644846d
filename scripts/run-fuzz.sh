#!/bin/sh
# Runs every fuzz target of a build folder for SECONDS each, JOBS targets at a
# time. Each target starts from its seed corpus (fuzz/<name>_corpus) and keeps
# what it finds in the build folder (corpus/<name>), never in the sources.
# Any crash, leak, time-out or sanitizer report fails the run; the input that
# caused it is left in the build folder's artifacts/<name>/.
# Usage: scripts/run-fuzz.sh BUILD_DIR SECONDS [JOBS]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--one" ]; then
  build=$2 seconds=$3 target=$4
  name=$(basename "$target" _fuzz)
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  log="$build/logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  if "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" "$here/fuzz/${name}_corpus" >"$log" 2>&1; then
    echo "fuzz $name: $(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no finding"
  else
    echo "fuzz $name: FAILED, log in $log"
    tail -n 40 "$log"
    exit 1
  fi
  exit 0
fi

build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-4}
targets=$(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | sort)
[ -n "$targets" ] || { echo "run-fuzz.sh: no fuzz targets in $build/fuzz" >&2; exit 1; }
# xargs exits non-zero when any target failed.
echo "$targets" | xargs -P "$jobs" -I{} "$0" --one "$build" "$seconds" {}
