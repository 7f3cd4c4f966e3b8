#!/usr/bin/env bash
# Large and hostile inputs through the built program: each must give the
# right report (or the right error), and take memory in proportion to its
# size: peak resident size below 4 times the input plus 64 MiB.
#   bash large_inputs_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"
measure_memory

# Each input NAME.in comes with the report NAME.want that it must give, or
# with no NAME.want when it must fail. A NAME.args holds options for its run.
python3 - <<'PY'
def write(name, data, want=None, args=None):
    open(name + ".in", "wb").write(data)
    if want is not None:
        open(name + ".want", "wb").write(want)
    if args is not None:
        open(name + ".args", "w").write(args)

x = b"x" * (50 << 20)
write("long_line", b"long line\n\nR(a char(100))\n'" + x + b"'\n",
      b"long line\n\nR (a char(100))\n'" + x[:100] + b"'\n\nresult (a char(100))\n'"
      + x[:100] + b"'\n")

write("empty_lines", b"cmd\n" + b"\n" * 100000 + b"R(a int)\n1\n",
      b"cmd\n\nR (a int)\n1\n\nresult (a int)\n1\n")

write("nul_bytes", b"\0" * (8 << 20))

header = b", ".join(b"c%04d int" % i for i in range(50))
row = b",".join(b"%d" % i for i in range(50)) + b"\n"
write("wide_header",
      b"cmd\n\nR(" + b", ".join(b"c%04d int" % i for i in range(5000)) + b")\n" + row,
      b"cmd\n\nR (" + header + b")\n" + row + b"\nresult (" + header + b")\n" + row)

rows = [b"%d,'r%d'\n" % (i, i) for i in range(200000)]
kept = b"".join(rows[:10000])
write("many_rows", b"cmd\n\nR(a int, b char(8))\n" + b"".join(rows),
      b"cmd\n\nR (a int, b char(8))\n" + kept + b"\nresult (a int, b char(8))\n" + kept)

everything = b"".join(rows)
write("many_rows_kept", b"cmd\n\nR(a int, b char(8))\n" + everything,
      b"cmd\n\nR (a int, b char(8))\n" + everything + b"\nresult (a int, b char(8))\n"
      + everything, "--max-rows 200000")
write("many_rows_past_max", b"cmd\n\nR(a int, b char(8))\n" + everything,
      b"cmd\n\nR (a int, b char(8))\n" + b"".join(rows[:199999]) + b"\nresult (a int, b char(8))\n"
      + b"".join(rows[:199999]), "--max-rows 199999")

# A join of two large tables: 600,000 orders, each of one of 60,000
# customers (every customer's key twice among the orders' first half).
orders = [(i % 60000 if i < 300000 else (i * 7919) % 60000, i) for i in range(600000)]
order_lines = [b"%d,%d\n" % (c, o) for c, o in orders]
customer_lines = [b"%d,'c%05d'\n" % (c, c) for c in range(60000)]
joined = b"".join(b"%d,'c%05d',%d\n" % (c, c, o) for c, o in orders)
write("large_join",
      b"O * C\n\nO(cust int, order int)\n" + b"".join(order_lines) + b"\nC(cust int, name char(6))\n"
      + b"".join(customer_lines),
      b"O * C\n\nO (cust int, order int)\n" + b"".join(order_lines) + b"\nC (cust int, name char(6))\n"
      + b"".join(customer_lines) + b"\nresult (cust int, name char(6), order int)\n" + joined,
      "--max-rows=600000")

tables = [b"T%d(k int)\n1\n2\n3\n%d\n" % (i, 100 + i) for i in range(1000)]
write("shared_key", b"chain\n\n" + b"\n".join(tables),
      b"chain\n\n" + b"".join(t.replace(b"(", b" (") + b"\n" for t in tables)
      + b"result (k int)\n1\n2\n3\n")

high = bytes(range(0x80, 0x100))
r = b"R\x80\xff (a\x81\xfe int, b" + high[:20] + b" char(100))\n1,'" + high[:100] + b"'\n"
s = b"S\xc3\xa9 (b" + high[:20] + b" char(100), c int)\n'" + high[100:] + b"',7\n'" \
    + high[:100] + b"',8\n"
write("high_bytes", b"h\xe9\n\n" + r + b"\n" + s,
      b"h\xe9\n\n" + r + b"\n" + s + b"\nresult (a\x81\xfe int, b" + high[:20]
      + b" char(100), c int)\n1,'" + high[:100] + b"',8\n")

# Lines without "(" after a header with no columns are headers themselves:
# one table with no columns per line.
write("no_column_headers", b"cmd\n\n" + b"x\n" * 32768,
      b"cmd\n\n" + b" ()\n\n" * 32768 + b"result ()\n")
PY

# Each case: name, exit status, standard error (printf format).
while IFS='|' read -r name want_status want_err; do
  size=$(wc -c < "$name.in")
  rm -f report
  args=()
  if [ -f "$name.args" ]; then read -r -a args < "$name.args"; fi
  measured_run "${args[@]}" "$name.in" report
  problem=
  if [ "$status" != "$want_status" ]; then
    problem="exit status $status, expected $want_status"
  elif ! cmp -s err <(printf "$want_err"); then
    problem="standard error is '$(head -c 300 err)'"
  elif [ -f "$name.want" ] && ! cmp -s report "$name.want"; then
    problem="wrong report"
  elif ! [ -f "$name.want" ] && [ -e report ]; then
    problem="a report was written"
  fi
  if [ -z "$problem" ] && [ -n "$peak_kib" ]; then
    limit_kib=$(( 4 * size / 1024 + 65536 ))
    echo "$name: $size bytes in, peak resident $peak_kib KiB"
    [ "$peak_kib" -lt "$limit_kib" ] ||
      problem="peak resident $peak_kib KiB for $size bytes, limit $limit_kib KiB"
  fi
  verdict "$name" "$problem"
done <<'CASES'
long_line|0|natjoin: warning: long_line.in:4: column 'a' of table 'R' holds a value longer than its width, 100; it is written cut to 100 bytes\n
empty_lines|0|
nul_bytes|2|natjoin: nul_bytes.in: no table found\n
wide_header|0|natjoin: warning: wide_header.in:3: table 'R' has more than 50 columns; the columns after the 50th are dropped\n
many_rows|0|natjoin: warning: many_rows.in:10004: table 'R' has more than 10000 rows; the rows after the 10000th are dropped (--max-rows sets the limit)\n
many_rows_kept|0|
many_rows_past_max|0|natjoin: warning: many_rows_past_max.in:200003: table 'R' has more than 199999 rows; the rows after the 199999th are dropped (--max-rows sets the limit)\n
large_join|0|
shared_key|0|
high_bytes|0|
no_column_headers|0|natjoin: warning: no_column_headers.in:3: the header line has neither '(' nor ')': its table has no name and no columns\nnatjoin: warning: no_column_headers.in:3: table '' has no columns, so the lines that follow its header line are not read as its rows\n
CASES

finish
