#!/usr/bin/env bash
# Keeps the benchmark's parts working: generates the tiny workloads (twice,
# to see that the generator is deterministic), runs natjoin and sqlite3 once
# on each and has the benchmark's checker compare their rows, both by sorted
# rows and by checksum; counts the result rows of a chain and a large input,
# which have no peer, and compares --csv's rows with --result-only's; then
# checks that the checker notices a missing row and that the timer and the
# floor build and run.
# Measures nothing.
# Usage: bench_smoke_test.sh NATJOIN
. "$(dirname "$0")/harness.sh" "$1"
bench=$root/bench
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed"; exit 1; }

python3 "$bench/generate.py" --size tiny "$work/a" || exit 1
python3 "$bench/generate.py" --size tiny "$work/b" || exit 1
if diff -r "$work/a" "$work/b" >/dev/null; then pass; else fail generator "two runs differ"; fi

pairs=() expected=()
for dir in "$work"/a/W*; do
  w=$(basename "$dir")
  (cd "$dir" && "$natjoin" input.txt report.txt) || fail "$w" "natjoin failed"
  (cd "$dir" && sqlite3 -batch -bail :memory: ".read peer.sql") || fail "$w" "sqlite3 failed"
  pairs+=("$dir/report.txt" "$dir/peer.csv")
  expected+=("$(cat "$dir/expect")")
done
[ "$failed" = 0 ] || { finish; exit; }

for limit in 1000000 0; do  # sorted rows, then counts and checksums only
  if ! rows=$(python3 "$bench/check.py" --sort-limit $limit "${pairs[@]}"); then
    fail "checker, sort limit $limit" "natjoin's and sqlite3's rows differ"
  elif [ "$(echo $rows)" != "${expected[*]}" ]; then
    fail "checker, sort limit $limit" "row counts $(echo $rows), expected ${expected[*]}"
  else pass; fi
done

# The workloads without a peer (a chain, a large input) give the rows that
# the generator meant, and CSV's --csv rows are its --result-only rows.
python3 "$bench/generate.py" --size tiny --only chain30,L1G,CSV "$work/n" || exit 1
for w in chain30 L1G; do
  dir=$work/n/$w
  (cd "$dir" && "$natjoin" input.txt report.txt) || fail "$w" "natjoin failed"
  rows=$(python3 "$bench/check.py" --rows "$dir/report.txt")
  verdict "$w" "$([ "$rows" = "$(cat "$dir/expect")" ] || echo "rows $rows, expected $(cat "$dir/expect")")"
done
dir=$work/n/CSV
"$natjoin" --csv "$dir/input.txt" "$dir/result.csv" && "$natjoin" --result-only "$dir/input.txt" "$dir/result.txt" ||
  fail CSV "natjoin failed"
verdict CSV "$(cmp -s <(tail -n +2 "$dir/result.csv") <(tail -n +2 "$dir/result.txt" | tr -d "'") ||
  echo "the rows of --csv are not those of --result-only")"

# A peer that lost one row must not pass.
dir=$work/a/W2
sed -i '$d' "$dir/peer.csv"
for limit in 1000000 0; do
  if python3 "$bench/check.py" --sort-limit $limit "$dir/report.txt" "$dir/peer.csv" \
       >/dev/null 2>&1; then
    fail "checker, sort limit $limit" "it missed a lost row"
  else pass; fi
done

# The timer builds, prints seconds and peak KiB, and fails with the command.
timer=$work/timeit
if ! "${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -static \
    -o "$timer" "$bench/timeit.cpp"; then
  fail timeit "bench/timeit.cpp does not build"
else
  if "$timer" -- true | grep -Eq '^[0-9]+\.[0-9]+ [0-9]+$'; then pass
  else fail timeit "it prints no 'SECONDS KIB'"; fi
  if "$timer" -- false >/dev/null 2>&1; then fail timeit "it passes a failed command"
  else pass; fi
fi

# The floor builds and replaces its target with a copy, leaving nothing else.
floor=$work/floor
if ! "${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -static \
    -o "$floor" "$bench/floor.cpp"; then
  fail floor "bench/floor.cpp does not build"
else
  mkdir "$work/copy"
  echo old > "$work/copy/target"
  if "$floor" "$work/a/W3/report.txt" "$work/copy/target"; then pass
  else fail floor "it failed"; fi
  if cmp -s "$work/a/W3/report.txt" "$work/copy/target"; then pass
  else fail floor "its copy differs"; fi
  if [ "$(ls -A "$work/copy")" = target ]; then pass
  else fail floor "it left $(ls -A "$work/copy")"; fi
fi

finish
