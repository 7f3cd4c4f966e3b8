#!/usr/bin/env bash
# Join chains whose partial results are huge but whose result is empty: the
# report must be right and the peak resident size a few MiB, whatever the
# partial results would take (10^8 rows and more).
#   bash bounded_memory_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"
limit_kib=16384
measure_memory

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
  measured_run "$name.in" report
  problem=
  if [ "$status" != 0 ]; then
    problem="exit status $status: $(head -c 300 err)"
  elif ! cmp -s report "$name.want"; then
    problem="wrong report"
  elif [ -n "$peak_kib" ]; then
    echo "$name: peak resident $peak_kib KiB"
    [ "$peak_kib" -lt "$limit_kib" ] || problem="peak resident $peak_kib KiB, limit $limit_kib KiB"
  fi
  verdict "$name" "$problem"
done

finish
