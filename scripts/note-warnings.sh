#!/bin/sh
# The release tree's compiler launcher, in front of ccache: runs one compile
# (the words after this script's name) and keeps what the compiler warned of
# beside its object, in OBJECT.warnings; a compile without a warning removes
# that file. ccache replays the warnings of a compile it answers from its
# cache, so the file is right for those objects too. `make test` fails while
# an object of the tree has one (scripts/check-noted-warnings.sh); `make run`
# only shows them, as the compiler prints them.
#
# It runs once per object, so it starts no program of its own where the
# compiler printed nothing, as for nearly every object: the compiler's
# standard error is taken into a variable (its standard output passes
# through), and only the shell's own commands look at it.
object=
previous=
for word in "$@"; do
  [ "$previous" = "-o" ] && object=$word
  previous=$word
done
[ -n "$object" ] || exec "$@"
noted="$object.warnings"
{ said=$("$@" 2>&1 1>&3 3>&-); status=$?; } 3>&1
if [ -z "$said" ]; then
  [ -e "$noted" ] && rm -f "$noted"
  exit "$status"
fi
printf '%s\n' "$said" >&2
# A warning names its option ("[-Wunused-variable]") in every language the
# compiler speaks; "warning:" is the English word for the few that do not.
case $status:$said in
  0:*"[-W"* | 0:*"warning:"*) printf '%s\n' "$said" >"$noted" ;;
  *) [ -e "$noted" ] && rm -f "$noted" ;;
esac
exit "$status"
