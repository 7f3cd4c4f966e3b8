#!/usr/bin/env bash
# Holds natjoin to the reference on every input given, in each form of the
# report (full, --result-only, --csv) and for --count of each: the same
# bytes on standard output, or the same refusal.
#   bash compare_forms.sh NATJOIN REFERENCE_RUN INPUT...
set -u
natjoin=$1 reference=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
for input in "$@"; do
  rm -f "$work"/*
  "$reference" "$input" "$work"; reference_status=$?
  for name in full result-only csv count count-result-only count-csv; do
    options=() report=(-)
    [[ $name == count* ]] && options=(--count) report=()
    [[ $name == *result-only ]] && options+=(--result-only)
    [[ $name == *csv ]] && options+=(--csv)
    "$natjoin" "${options[@]}" "$input" "${report[@]}" > "$work/natjoin" 2> /dev/null
    natjoin_status=$?
    if [ "$natjoin_status" != "$reference_status" ]; then
      failed=$((failed + 1))
      echo "FAIL $input ${options[*]}: natjoin exits $natjoin_status, the reference $reference_status"
    elif [ "$reference_status" = 0 ] && ! cmp -s "$work/natjoin" "$work/$name"; then
      failed=$((failed + 1))
      echo "FAIL $input ${options[*]}: the output differs"
    else
      passed=$((passed + 1))
    fi
  done
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
