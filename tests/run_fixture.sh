#!/usr/bin/env bash
# Runs natjoin on tests/data/NAME.in, from inside a scratch folder so that
# messages name the input as NAME.in, and checks:
#   the exit status against NAME.status (0 when there is none);
#   standard error against NAME.stderr (empty when there is none);
#   on success, the report against NAME.report, byte for byte;
#   on failure, that an existing report was left exactly as it was.
set -u
natjoin=$1 data=$2 name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/$name.in" "$work/"

expected_status=0
[ -f "$data/$name.status" ] && expected_status=$(tr -d '[:space:]' < "$data/$name.status")
expected_stderr=/dev/null
[ -f "$data/$name.stderr" ] && expected_stderr=$data/$name.stderr
printf 'an earlier report\n' > "$work/before"
cp "$work/before" "$work/report"

(cd "$work" && "$natjoin" "$name.in" report 2> stderr)
status=$?
failed=0
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"; failed=1
fi
if ! cmp -s "$work/stderr" "$expected_stderr"; then
  echo "standard error differs:"; diff "$expected_stderr" "$work/stderr"; failed=1
fi
if [ "$expected_status" = 0 ]; then
  if ! cmp -s "$work/report" "$data/$name.report"; then
    echo "report differs:"; diff "$data/$name.report" "$work/report" | head -n 40; failed=1
  fi
elif ! cmp -s "$work/report" "$work/before"; then
  echo "the failed run changed the existing report"; failed=1
fi
exit $failed
