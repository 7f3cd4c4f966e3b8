#!/usr/bin/env bash
# Eight runs at once, each with an input of its own, writing the same report
# path: whatever the order they end in, the report is the whole report of
# one of them, and the folder holds nothing else. Rounds with an old report
# and without one.
#   bash concurrent_reports_test.sh /path/to/natjoin
set -u
natjoin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL $1: $2"; }

# Input i: a cross product of 2,000 rows by 50 + 20 i, some 3 to 10 MB of
# report, so that the runs overlap; each one's report is made alone first.
python3 - <<'PY'
for i in range(8):
    with open("in%d" % i, "w") as f:
        f.write("run %d\n\nA(a char(40))\n" % i)
        f.writelines("'%s%04d'\n" % ("a" * 30, r) for r in range(2000))
        f.write("\nB(b int)\n")
        f.writelines("%d\n" % r for r in range(50 + 20 * i))
PY
for i in 0 1 2 3 4 5 6 7; do "$natjoin" "in$i" "want$i"; done

mkdir shared
for round in 1 2 3 4 5 6; do
  name="round $round"
  if [ $((round % 2)) = 0 ]; then printf 'an earlier report\n' > shared/report
  else rm -f shared/report; fi
  pids=()
  for i in 0 1 2 3 4 5 6 7; do
    "$natjoin" "in$i" shared/report 2> "err$i" & pids+=($!)
  done
  statuses=
  for pid in "${pids[@]}"; do wait "$pid"; statuses+=$?; done
  whose=
  for i in 0 1 2 3 4 5 6 7; do cmp -s shared/report "want$i" && whose=$i; done
  if [ "$statuses" != 00000000 ]; then
    fail "$name" "exit statuses $statuses; $(cat err*)"
  elif [ -z "$whose" ]; then fail "$name" "the report is no run's whole report"
  elif [ "$(ls -A shared)" != report ]; then
    fail "$name" "the folder holds $(ls -A shared | tr '\n' ' ')"
  else pass; fi
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
