#!/bin/sh
# The release tree's compiler launcher, in front of ccache: runs one compile
# (the words after this script's name) and keeps what the compiler warned of
# beside its object, in OBJECT.warnings; a compile without a warning removes
# that file. ccache replays the warnings of a compile it answers from its
# cache, so the file is right for those objects too. `make test` fails while
# an object of the tree has one (scripts/check-noted-warnings.sh); `make run`
# only shows them, as the compiler prints them.
object=
previous=
for word in "$@"; do
  [ "$previous" = "-o" ] && object=$word
  previous=$word
done
[ -n "$object" ] || exec "$@"
said="$object.said"
"$@" 2>"$said"
status=$?
cat "$said" >&2
# A warning names its option ("[-Wunused-variable]") in every language the
# compiler speaks; "warning:" is the English word for the few that do not.
if [ "$status" -eq 0 ] && grep -q -e '\[-W' -e 'warning:' "$said"; then
  mv -f "$said" "$object.warnings"
else
  rm -f "$said" "$object.warnings"
fi
exit "$status"
