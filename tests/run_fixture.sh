#!/usr/bin/env bash
# Runs natjoin on tests/data/NAME.in, from inside a scratch folder so that
# messages name the input as NAME.in, and checks:
#   the exit status against NAME.status (0 when there is none);
#   standard error against NAME.stderr (empty when there is none);
#   on success, the report against NAME.report, byte for byte;
#   on failure, that an existing report was left exactly as it was.
# Then the same with --strict, which expects the same outcome, except that
# a run that warns fails instead (exit status 2) with each of its warnings
# as an error line, and a refused run shows its error without the warnings
# before it.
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
failed=0

# check LABEL STATUS STDERR [OPTION]: one run, against the exit status, the
# standard error and the report expected.
check() {
  local label=$1 want_status=$2 want_stderr=$3
  shift 3
  cp "$work/before" "$work/report"
  (cd "$work" && "$natjoin" "$@" "$name.in" report 2> stderr)
  local status=$?
  if [ "$status" != "$want_status" ]; then
    echo "$label: exit status $status, expected $want_status"; failed=1
  fi
  if ! cmp -s "$work/stderr" "$want_stderr"; then
    echo "$label: standard error differs:"; diff "$want_stderr" "$work/stderr"; failed=1
  fi
  if [ "$want_status" = 0 ]; then
    if ! cmp -s "$work/report" "$data/$name.report"; then
      echo "$label: report differs:"; diff "$data/$name.report" "$work/report" | head -n 40
      failed=1
    fi
  elif ! cmp -s "$work/report" "$work/before"; then
    echo "$label: the failed run changed the existing report"; failed=1
  fi
}

check "$name" "$expected_status" "$expected_stderr"
if [ "$expected_status" = 0 ] && [ -s "$expected_stderr" ]; then
  sed 's/^natjoin: warning: /natjoin: /' "$expected_stderr" > "$work/strict"
  check "$name --strict" 2 "$work/strict" --strict
else
  # A refused input shows the warnings before its error; --strict refuses
  # it for the error alone.
  grep -v '^natjoin: warning: ' "$expected_stderr" > "$work/strict"
  check "$name --strict" "$expected_status" "$work/strict" --strict
fi
exit $failed
