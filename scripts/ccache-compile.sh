#!/bin/sh
# The compiler launcher of every build when ccache is installed:
#   ccache-compile.sh CCACHE COMPILER ARGS...
# runs the compile through ccache. For a precompiled header it then writes
# the checksum file that ccache hashes in the header's place (NAME.gch.sum
# beside NAME.gch; ccache's pch_external_checksum, set by the Makefile), so
# that the hundreds of compiles that use the header do not each read and
# hash its 200 MB.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
case $out in
  *.gch)
    # A stale checksum must never outlive its header.
    rm -f "$out.sum"
    "$@" || exit
    sum=$(md5sum <"$out") || exit
    printf '%s\n' "$sum" >"$out.sum" ;;
  *)
    exec "$@" ;;
esac
