#!/usr/bin/env bash
# Keeps the benchmark's parts working: generates the tiny workloads (twice,
# to see that the generator is deterministic), runs natjoin and sqlite3 once
# on each and has the benchmark's checker compare their rows, both by sorted
# rows and by checksum; then checks that the checker notices a missing row
# and that the timer and the floor build and run.
# Measures nothing.
# Usage: bench_smoke_test.sh NATJOIN
set -u
natjoin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bench=$(cd "$(dirname "$0")/../../bench" && pwd)
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failed=1; }
failed=0

python3 "$bench/generate.py" --size tiny "$work/a" || exit 1
python3 "$bench/generate.py" --size tiny "$work/b" || exit 1
diff -r "$work/a" "$work/b" >/dev/null || fail "two runs of the generator differ"

pairs=() expected=()
for dir in "$work"/a/W*; do
  w=$(basename "$dir")
  (cd "$dir" && "$natjoin" input.txt report.txt) || fail "$w: natjoin failed"
  (cd "$dir" && sqlite3 -batch -bail :memory: ".read peer.sql") || fail "$w: sqlite3 failed"
  pairs+=("$dir/report.txt" "$dir/peer.csv")
  expected+=("$(cat "$dir/expect")")
done
[ $failed = 0 ] || exit 1

for limit in 1000000 0; do  # sorted rows, then counts and checksums only
  if ! rows=$(python3 "$bench/check.py" --sort-limit $limit "${pairs[@]}"); then
    fail "natjoin's and sqlite3's rows differ (sort limit $limit)"
  elif [ "$(echo $rows)" != "${expected[*]}" ]; then
    fail "row counts $(echo $rows), expected ${expected[*]} (sort limit $limit)"
  fi
done

# A peer that lost one row must not pass.
dir=$work/a/W2
sed -i '$d' "$dir/peer.csv"
for limit in 1000000 0; do
  python3 "$bench/check.py" --sort-limit $limit "$dir/report.txt" "$dir/peer.csv" \
    >/dev/null 2>&1 && fail "the checker missed a lost row (sort limit $limit)"
done

# The timer builds, prints seconds and peak KiB, and fails with the command.
timer=$work/timeit
if ! "${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -static \
    -o "$timer" "$bench/timeit.cpp"; then
  fail "bench/timeit.cpp does not build"
else
  "$timer" -- true | grep -Eq '^[0-9]+\.[0-9]+ [0-9]+$' || fail "timeit prints no 'SECONDS KIB'"
  "$timer" -- false >/dev/null 2>&1 && fail "timeit passes a failed command"
fi

# The floor builds and replaces its target with a copy, leaving nothing else.
floor=$work/floor
if ! "${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -static \
    -o "$floor" "$bench/floor.cpp"; then
  fail "bench/floor.cpp does not build"
else
  mkdir "$work/copy"
  echo old > "$work/copy/target"
  "$floor" "$work/a/W3/report.txt" "$work/copy/target" || fail "floor failed"
  cmp -s "$work/a/W3/report.txt" "$work/copy/target" || fail "floor's copy differs"
  [ "$(ls -A "$work/copy")" = target ] || fail "floor left $(ls -A "$work/copy")"
fi

exit $failed
