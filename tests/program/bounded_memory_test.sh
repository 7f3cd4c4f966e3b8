#!/usr/bin/env bash
# Join chains whose partial results are huge but whose result is empty: the
# report must be right and the peak resident size a few MiB, whatever the
# partial results would take (10^8 rows and more).
#   bash bounded_memory_test.sh /path/to/natjoin
set -u
natjoin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0
limit_kib=16384

measure=1
if ! [ -x /usr/bin/time ]; then
  echo "memory not measured: /usr/bin/time is missing"; measure=0
elif ldd "$natjoin" 2>/dev/null | grep -q 'lib[at]san'; then
  echo "memory not measured: the sanitizers' shadow memory would dominate"; measure=0
fi

# NAME.in and the report NAME.want that it must give.
python3 - <<'PY'
def table(name, rows):
    column = name.lower()
    return "%s(%s int)\n" % (name, column) + "".join("%d\n" % i for i in range(rows))

def written(name, rows):
    return table(name, rows).replace("(", " (", 1)

def write(name, big, last, result):
    command = " * ".join(big + [last.split("(")[0]])
    blocks = [table(t, 10000) for t in big]
    text = command + "\n\n" + "\n".join(blocks) + "\n" + last
    want = command + "\n\n" + "".join(written(t, 10000) + "\n" for t in big) \
        + last.replace("(", " (", 1) + "\nresult (" + result + ")\n"
    open(name + ".in", "w").write(text)
    open(name + ".want", "w").write(want)

# C matches no row of A: nothing of the 10^8 pairs of A and B survives.
write("three_tables", ["A", "B"], "C(a int)\n-1\n", "a int, b int")
# Four tables of 10,000 rows, then one that matches no row of the second.
write("five_tables", ["A", "B", "C", "D"], "E(b int)\n-1\n", "a int, b int, c int, d int")
# C's key reads both A and B, and its one row matches neither.
write("two_sided_key", ["A", "B"], "C(a int, b int)\n-1,-1\n", "a int, b int")
PY

for name in three_tables five_tables two_sided_key; do
  if [ "$measure" = 1 ]; then
    /usr/bin/time -o rss -f %M "$natjoin" "$name.in" report 2> err; status=$?
  else
    "$natjoin" "$name.in" report 2> err; status=$?
  fi
  problem=
  if [ "$status" != 0 ]; then
    problem="exit status $status: $(head -c 300 err)"
  elif ! cmp -s report "$name.want"; then
    problem="wrong report"
  elif [ "$measure" = 1 ]; then
    rss_kib=$(tail -n 1 rss)
    echo "$name: peak resident $rss_kib KiB"
    [ "$rss_kib" -lt "$limit_kib" ] || problem="peak resident $rss_kib KiB, limit $limit_kib KiB"
  fi
  if [ -n "$problem" ]; then
    failed=$((failed + 1)); echo "FAIL $name: $problem"
  else
    passed=$((passed + 1))
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
