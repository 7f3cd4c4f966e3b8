#!/usr/bin/env bash
# --explain on the cases of tests/explain: each NAME.in, run from that
# folder, must print NAME.explain (and NAME.tsv under --explain=tsv, where
# there is one) on standard output, exit 0, and write no file. A figure
# that is only a least ("at least 211") depends on how far the walk got
# within its budget, which the speed paths may change: it is compared as
# "at least N".
#   bash explain_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"
cases=$(cd "$(dirname "$0")/../explain" && pwd)

least() { sed 's/at least [0-9,]*/at least N/g'; }

for input in "$cases"/*.in; do
  name=$(basename "$input" .in)
  cp "$input" "$name.in"
  for form in explain tsv; do
    [ -f "$cases/$name.$form" ] || continue
    option=--explain && [ $form = tsv ] && option=--explain=tsv
    "$natjoin" "$option" "$name.in" > out 2> /dev/null; status=$?
    problem=
    if [ "$status" != 0 ]; then
      problem="exit status $status"
    elif ! diff <(least < "$cases/$name.$form") <(least < out) > /dev/null; then
      problem="standard output differs: $(diff "$cases/$name.$form" out | head -n 6)"
    elif [ "$(ls -A | wc -l)" != 2 ]; then
      problem="the folder holds $(ls -A | tr '\n' ' ')"
    fi
    verdict "$name $option" "$problem"
  done
  rm -f "$name.in" out
done
finish
