#!/usr/bin/env python3
"""Writes the benchmark workloads W1..W7 into OUTDIR, one folder each.

Usage: generate.py [--size tiny|full] [--seed N] [--only W1,W3,chain400] OUTDIR

Each folder OUTDIR/Wn holds:
  input.txt   the natjoin input: command line, empty line, table blocks
  NAME.csv    one file per table, rows only (no header), for sqlite3
  peer.sql    the sqlite3 script: create the tables, import the CSVs, write
              SELECT * FROM T1 NATURAL JOIN T2 ... (CROSS JOIN when the
              tables share no column) as CSV with a header line to peer.csv;
              run it from inside the folder
  expect      the number of result rows that the workload gives

The workloads past W7 have no peer: sqlite3 joins at most 64 tables, and
it would take minutes to import a gigabyte. Their folders hold input.txt
and expect alone.

The workloads (full size; tiny keeps their shape with few rows):
  W1 key      R(a int, b char(20)), S(a int, c int), a a permutation in each
  W2 fan-out  R(a int, b char(12)), S(a int, c int), a from 100 values,
              each 100 times in each table: 1,000,000 result rows
  W3 cross    R(a int, b char(10)) 10000 rows, S(c int, d char(10)) 1000
              rows, no shared name: 10,000,000 result rows
  W4 text key R(k char(30), v int), S(k char(30), w int), distinct 20 to 30
              byte keys, 8000 of them in both tables
  W5 chain    20 tables Tn(id int, vn int), ids a permutation in each
  W5-sorted   W5's tables with each table's rows in the order of their ids
  W6 wide     R of 28 and S of 27 columns sharing the 5 int columns k1..k5
              (50 merged columns); 95% of S's keys are R's
  W7 limits   a 34 MB input at every limit: 7 tables of 10000 rows, each 7
              columns (6 char(100) texts of 50 to 100 bytes, an int over
              the whole int range) and the int key k (a permutation),
              with 3 tables K1..K3 of the key alone among them: 10,000
              result rows of 50 columns
  chainN      a chain of N key-only tables after one table of 10,000 rows:
              A(k int, v int) then K1..KN (k int), k a permutation of
              1..10000 in each, so that every level keeps every row:
              10,000 result rows (chain400: 24 MB)
  L200, L1G   large inputs, 200 MB and 1 GB: 60 and 300 tables Tn(a, b,
              c, d char(100), k int) of 10,000 rows, texts of 60 to 100
              bytes; T1's keys are 1..10000 and every later table's
              10001..20000, so that the first join, and the result, is
              empty and the time goes to reading and writing back
  CSV         a large result for --csv: R(a int, b char(20), c char(20)),
              S(a int, d int, e char(20)), a from 100 values, 100 times
              each in each table: 1,000,000 result rows of 5 columns,
              texts of letters and digits, which CSV needs not quote

The output is a function of the size and the seed alone. Texts hold only
letters and digits, so that natjoin's 'text' and sqlite's CSV field differ
by the apostrophes alone; every text fits its column, so none is cut.
"""

import argparse
import os
import random
import re
import string

ALNUM = string.ascii_letters + string.digits
INT32 = (-2**31, 2**31 - 1)

SIZES = {
    # rows per table, W2's distinct keys, W3's right rows, W4's shared keys
    "full": dict(rows=10000, fanout_keys=100, cross_right=1000, shared=8000,
                 chain=20, limits_rows=10000, large_tables=(60, 300)),
    "tiny": dict(rows=200, fanout_keys=10, cross_right=20, shared=160,
                 chain=20, limits_rows=50, large_tables=(3, 6)),
}


class Table:
    def __init__(self, name, columns):
        self.name = name
        self.columns = columns  # [(name, width)], width 0 for int
        self.rows = []          # tuples of int or str, in column order


def text(rng, shortest, longest):
    return "".join(rng.choices(ALNUM, k=rng.randint(shortest, longest)))


def distinct_texts(rng, count, shortest, longest):
    seen = set()
    out = []
    while len(out) < count:
        t = text(rng, shortest, longest)
        if t not in seen:
            seen.add(t)
            out.append(t)
    return out


def permutation(rng, n):
    values = list(range(1, n + 1))
    rng.shuffle(values)
    return values


def w1(rng, p):
    n = p["rows"]
    r = Table("R", [("a", 0), ("b", 20)])
    s = Table("S", [("a", 0), ("c", 0)])
    r.rows = [(a, text(rng, 1, 20)) for a in permutation(rng, n)]
    s.rows = [(a, rng.randint(*INT32)) for a in permutation(rng, n)]
    return [r, s], n


def balanced_keys(rng, keys, per_key):
    """Each of the keys 1..keys per_key times, shuffled."""
    values = [1 + i % keys for i in range(per_key * keys)]
    rng.shuffle(values)
    return values


def w2(rng, p):
    n, keys = p["rows"], p["fanout_keys"]
    per_key = n // keys

    def balanced():
        return balanced_keys(rng, keys, per_key)

    r = Table("R", [("a", 0), ("b", 12)])
    s = Table("S", [("a", 0), ("c", 0)])
    r.rows = [(a, text(rng, 1, 12)) for a in balanced()]
    s.rows = [(a, rng.randint(-10**6, 10**6)) for a in balanced()]
    return [r, s], keys * per_key * per_key


def w3(rng, p):
    r = Table("R", [("a", 0), ("b", 10)])
    s = Table("S", [("c", 0), ("d", 10)])
    r.rows = [(i, text(rng, 3, 10)) for i in range(1, p["rows"] + 1)]
    s.rows = [(i, text(rng, 3, 10)) for i in range(1, p["cross_right"] + 1)]
    return [r, s], len(r.rows) * len(s.rows)


def w4(rng, p):
    n, shared = p["rows"], p["shared"]
    keys = distinct_texts(rng, 2 * n - shared, 20, 30)
    left_keys = keys[:n]
    right_keys = keys[:shared] + keys[n:]
    rng.shuffle(left_keys)
    rng.shuffle(right_keys)
    r = Table("R", [("k", 30), ("v", 0)])
    s = Table("S", [("k", 30), ("w", 0)])
    r.rows = [(k, rng.randint(*INT32)) for k in left_keys]
    s.rows = [(k, rng.randint(*INT32)) for k in right_keys]
    return [r, s], shared


def w5(rng, p):
    n, count = p["rows"], p["chain"]
    tables = []
    for t in range(1, count + 1):
        table = Table(f"T{t}", [("id", 0), (f"v{t}", 0)])
        table.rows = [(i, rng.randint(-10**9, 10**9)) for i in permutation(rng, n)]
        tables.append(table)
    return tables, n


def w5_sorted(rng, p):
    # Given W5's seed: W5's own tables, then each table's rows by id.
    tables, expected = w5(rng, p)
    for table in tables:
        table.rows.sort()
    return tables, expected


def w6(rng, p):
    n = p["rows"]
    keys = [f"k{i}" for i in range(1, 6)]

    def others(numbers):
        # Every third column a text; names c00..c44 sort before k1..k5.
        return [(f"c{i:02d}", 12 if i % 3 == 0 else 0) for i in numbers]

    r = Table("R", others(range(0, 46, 2)) + [(k, 0) for k in keys])
    s = Table("S", others(range(1, 45, 2)) + [(k, 0) for k in keys])
    assert len(r.columns) == 28 and len(s.columns) == 27

    def key_tuple(i):
        # Unique per i, and no single column decides it.
        return (i % 7, i % 11, i % 13, i // 1001, (i * 37) % 101)

    def row(columns, key):
        values = [text(rng, 4, 12) if width else rng.randint(-10**6, 10**6)
                  for _, width in columns[:-5]]
        return tuple(values) + key

    left = [key_tuple(i) for i in range(n)]
    kept = n - n // 20
    right = left[:kept] + [key_tuple(n + i) for i in range(n - kept)]
    rng.shuffle(left)
    rng.shuffle(right)
    r.rows = [row(r.columns, k) for k in left]
    s.rows = [row(s.columns, k) for k in right]
    return [r, s], kept


def w7(rng, p):
    n = p["limits_rows"]
    tables = []
    wide = 0
    for t in range(10):
        if t in (1, 4, 8):
            table = Table(f"K{t - wide + 1}", [("k", 0)])
            table.rows = [(k,) for k in permutation(rng, n)]
        else:
            wide += 1
            letter = "abcdefg"[wide - 1]
            # In ascending name order, the key last.
            columns = [(f"{letter}{i}", 100) for i in range(1, 7)]
            columns += [(f"{letter}7", 0), ("k", 0)]
            table = Table(f"T{wide}", columns)
            table.rows = [tuple(text(rng, 50, 100) for _ in range(6)) +
                          (rng.randint(*INT32), k) for k in permutation(rng, n)]
        tables.append(table)
    return tables, n


def chain(levels):
    def make(rng, p):
        n = p["rows"]
        first = Table("A", [("k", 0), ("v", 0)])
        first.rows = [(k, rng.randint(-10**9, 10**9)) for k in permutation(rng, n)]
        tables = [first]
        for level in range(1, levels + 1):
            table = Table(f"K{level}", [("k", 0)])
            table.rows = [(k,) for k in permutation(rng, n)]
            tables.append(table)
        return tables, n
    return make


def large(index):
    def make(rng, p):
        n, count = p["rows"], p["large_tables"][index]
        # A pool of texts, drawn from in a seeded order: drawing each text
        # anew would take minutes for a gigabyte.
        pool = [text(rng, 60, 100) for _ in range(4099)]
        tables = []
        for t in range(1, count + 1):
            table = Table(f"T{t}", [(c, 100) for c in "abcd"] + [("k", 0)])
            base = 0 if t == 1 else n
            start = rng.randrange(len(pool))
            table.rows = [tuple(pool[(start + 4 * i + j) % len(pool)] for j in range(4)) +
                          (base + k,) for i, k in enumerate(permutation(rng, n))]
            tables.append(table)
        return tables, 0
    return make


def csv_result(rng, p):
    n, keys = p["rows"], p["fanout_keys"]
    per_key = n // keys

    def balanced():
        return balanced_keys(rng, keys, per_key)

    r = Table("R", [("a", 0), ("b", 20), ("c", 20)])
    s = Table("S", [("a", 0), ("d", 0), ("e", 20)])
    r.rows = [(a, text(rng, 4, 20), text(rng, 4, 20)) for a in balanced()]
    s.rows = [(a, rng.randint(-10**6, 10**6), text(rng, 4, 20)) for a in balanced()]
    return [r, s], keys * per_key * per_key


WORKLOADS = {"W1": w1, "W2": w2, "W3": w3, "W4": w4, "W5": w5,
             "W5-sorted": w5_sorted, "W6": w6, "W7": w7,
             "L200": large(0), "L1G": large(1), "CSV": csv_result}
# The workloads written when --only is not given.
PRESENT = ["W1", "W2", "W3", "W4", "W5", "W5-sorted", "W6", "W7"]
# The workloads that sqlite3 is not given (see above).
NO_PEER = {"L200", "L1G"}


def workload(name):
    """The generator of the workload called name; None if there is none."""
    if name in WORKLOADS:
        return WORKLOADS[name]
    levels = re.fullmatch(r"chain([1-9][0-9]*)", name)
    return chain(int(levels.group(1))) if levels else None


def natjoin_value(value):
    return str(value) if isinstance(value, int) else f"'{value}'"


def write_input(folder, tables, command):
    with open(os.path.join(folder, "input.txt"), "w", newline="\n") as f:
        f.write(command + "\n")
        for table in tables:
            decls = ", ".join(f"{name} int" if width == 0 else f"{name} char({width})"
                              for name, width in table.columns)
            f.write(f"\n{table.name}({decls})\n")
            f.writelines(",".join(natjoin_value(v) for v in row) + "\n" for row in table.rows)


def write_peer(folder, tables):
    sql = []
    for table in tables:
        decls = ", ".join(f"{name} {'INTEGER' if width == 0 else 'TEXT'}"
                          for name, width in table.columns)
        sql.append(f"CREATE TABLE {table.name}({decls});")
        with open(os.path.join(folder, f"{table.name}.csv"), "w", newline="\n") as f:
            f.writelines(",".join(str(v) for v in row) + "\n" for row in table.rows)
    for table in tables:
        sql.append(f".import --csv {table.name}.csv {table.name}")
    names = [set(name for name, _ in t.columns) for t in tables]
    joined = tables[0].name
    seen = set(names[0])
    for table, own in zip(tables[1:], names[1:]):
        joined += (" NATURAL JOIN " if seen & own else " CROSS JOIN ") + table.name
        seen |= own
    sql += [".headers on", ".mode csv", ".output peer.csv",
            f"SELECT * FROM {joined};", ".output stdout"]
    with open(os.path.join(folder, "peer.sql"), "w", newline="\n") as f:
        f.write("\n".join(sql) + "\n")


def write_workload(folder, tables, command, peer):
    os.makedirs(folder, exist_ok=True)
    write_input(folder, tables, command)
    if peer:
        write_peer(folder, tables)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--seed", type=int, default=4)
    parser.add_argument("--only", default=",".join(PRESENT),
                        help="comma-separated workload names (default W1..W7 and W5-sorted)")
    parser.add_argument("outdir")
    args = parser.parse_args()
    for name in args.only.split(","):
        make = workload(name)
        if make is None:
            parser.error(f"no workload {name}")
        # W5-sorted draws W5's values, so that only their order differs.
        seed_name = "W5" if name == "W5-sorted" else name
        rng = random.Random(f"{args.seed}-{args.size}-{seed_name}")
        tables, expected = make(rng, SIZES[args.size])
        folder = os.path.join(args.outdir, name)
        names = [t.name for t in tables]
        shown = names if len(names) <= 20 else names[:3] + ["..."] + names[-1:]
        write_workload(folder, tables, f"{name} ({args.size}): " + " * ".join(shown),
                       peer=name not in NO_PEER and not name.startswith("chain"))
        with open(os.path.join(folder, "expect"), "w") as f:
            f.write(f"{expected}\n")


if __name__ == "__main__":
    main()
