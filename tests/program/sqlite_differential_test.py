#!/usr/bin/env python3
"""Differential test of natjoin against SQLite's NATURAL JOIN.

Usage: sqlite_differential_test.py NATJOIN [SEED [COUNT]]

Generates random well-formed inputs from a fixed seed (2 to 4 tables, typed
columns in ascending name order, small value domains so that rows really
match, sometimes no shared column at all, sometimes empty tables), runs
natjoin on each and checks its report:

  * everything before the result block is exactly the command line, an empty
    line and every input table in its normalised form, each followed by an
    empty line;
  * the result header lists every column once, in ascending byte order of
    names, each with the declaration of the last table that declares it;
  * the result rows are, as a multiset, the rows of
    SELECT * FROM T1 NATURAL JOIN T2 ... in SQLite (columns matched by name),
    and they come in left-major order (ordered by the source rows of T1, then
    T2, and so on).

Each case's tables are also written as CSV files (columns shuffled, fields
quoted at random, LF or CR LF), made into an input by natjoin --from-csv
and joined with --csv: the rows must be SQLite's, in the same order, and
the only warnings those of near misses (names, or key values, that differ
only in letter case), which the name pool draws on purpose. Their texts are prefixed with a letter there, so that no text column
holds only what reads as ints.

Case i is generated from random.Random(f"{SEED}-{i}"), so a failing case is
reproduced by the seed and the case number printed with it.
"""

import csv
import io
import os
import random
import re
import sqlite3
import subprocess
import sys
import tempfile
from collections import Counter

DEFAULT_SEED = 20240611
DEFAULT_COUNT = 300

# Column names chosen to exercise byte order: capitals before "_" before
# small letters, digits before letters, a name before its extensions, and
# names that differ only in letter case (SQLite sees those as one name, so
# it gets aliases c0, c1, ... instead).
NAME_POOL = ["A", "Id", "Z", "_k", "a", "ab", "abc", "b", "id", "k", "k1",
             "k10", "k2", "name", "x", "zz"]
# The warnings that a CSV case may draw: a cross product, or an empty
# result, beside names or key values alike but for letter case.
NEAR_MISS = re.compile(r"natjoin: warning: \(standard input\):\d+: (tables '[^']*' and '[^']*' "
                       r"share no column|table '[^']*' shares no column with the tables before "
                       r"it|the result has no row: joining table '[^']*' gives none), ")
INT_EXTREMES = [-2147483648, 2147483647, 0, -100, 1000]
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


class Column:
    def __init__(self, name, alias, kind, domain):
        self.name = name        # natjoin name
        self.alias = alias      # SQLite name
        self.kind = kind        # "int" or "char"
        self.domain = domain    # values rows draw from
        self.longest = max((len(v) for v in domain), default=0) if kind == "char" else 0


class Table:
    def __init__(self, name, columns, widths, rows):
        self.name = name
        self.columns = columns  # list of Column, ascending by name
        self.widths = widths    # per column: 0 for int, else char width
        self.rows = rows        # list of tuples, in column order

    def normalised_header(self):
        return declaration_list(self.name, self.columns, self.widths)


def declaration_list(table_name, columns, widths):
    parts = []
    for col, width in zip(columns, widths):
        parts.append(f"{col.name} int" if width == 0 else f"{col.name} char({width})")
    return f"{table_name} ({', '.join(parts)})"


def format_value(value):
    return str(value) if isinstance(value, int) else f"'{value}'"


def random_text(rng, longest):
    return "".join(rng.choice(LETTERS) for _ in range(rng.randint(0, longest)))


def make_domain(rng, kind):
    size = rng.randint(1, 3)
    if kind == "int":
        values = rng.sample(range(-3, 4), size)
        if rng.random() < 0.3:
            values.append(rng.choice(INT_EXTREMES))
        return sorted(set(values))
    values = set()
    while len(values) < size:
        base = random_text(rng, rng.choice([1, 3, 6]))
        values.add(base)
        # Near misses: letter case, a prefix, an extension.
        variant = rng.choice([base.swapcase(), base[:-1], base + rng.choice(LETTERS)])
        if rng.random() < 0.5:
            values.add(variant)
    return sorted(values)


def generate_case(rng):
    ntables = rng.randint(2, 4)
    disjoint = rng.random() < 0.2
    universe_size = rng.randint(ntables if disjoint else 2, min(len(NAME_POOL), 7))
    names = sorted(rng.sample(NAME_POOL, universe_size))
    universe = []
    for i, name in enumerate(names):
        kind = rng.choice(["int", "char"])
        universe.append(Column(name, f"c{i}", kind, make_domain(rng, kind)))

    if disjoint:
        # No two tables share a column: every join is a cross product.
        shuffled = universe[:]
        rng.shuffle(shuffled)
        groups = [[] for _ in range(ntables)]
        for i, col in enumerate(shuffled):
            groups[i % ntables if i < ntables else rng.randrange(ntables)].append(col)
        groups = [g[:3] for g in groups]
        max_rows = 4
    else:
        groups = [rng.sample(universe, rng.randint(1, min(4, len(universe))))
                  for _ in range(ntables)]
        max_rows = 6

    tables = []
    for t, group in enumerate(groups):
        columns = sorted(group, key=lambda c: c.name.encode())
        widths = [0 if c.kind == "int" else min(100, max(1, c.longest) + rng.randint(0, 3))
                  for c in columns]
        nrows = 0 if rng.random() < 0.06 else rng.randint(1, max_rows)
        rows = [tuple(rng.choice(c.domain) for c in columns) for _ in range(nrows)]
        tables.append(Table(f"T{t + 1}", columns, widths, rows))
    return tables


def write_input(rng, tables):
    """The input text (lenient spacing where the format allows it) and the
    command line."""
    command = " * ".join(t.name for t in tables)
    eol = "\r\n" if rng.random() < 0.1 else "\n"
    fancy = rng.random() < 0.3
    lines = [command, ""]
    for i, table in enumerate(tables):
        if i > 0:
            lines.extend([""] * (rng.randint(1, 3) if fancy else 1))
        decls = []
        for col, width in zip(table.columns, table.widths):
            gap = " " * (rng.randint(1, 3) if fancy else 1)
            lead = " " * (rng.randint(0, 2) if fancy else 0)
            decls.append(f"{lead}{col.name}{gap}" + ("int" if width == 0 else f"char({width})"))
        sep = rng.choice([",", ", "]) if fancy else ", "
        space = rng.choice(["", " "]) if fancy else ""
        lines.append(f"{table.name}{space}({sep.join(decls)})")
        for row in table.rows:
            fields = []
            for value in row:
                text = format_value(value)
                if fancy and rng.random() < 0.3:
                    text = f" {text} "
                fields.append(text)
            lines.append(",".join(fields))
    text = eol.join(lines)
    # A last header line without a line end would not count as a table.
    if tables[-1].rows == [] or rng.random() < 0.8:
        text += eol
    return command, text


def expected_prefix(command, tables):
    out = [command, ""]
    for table in tables:
        out.append(table.normalised_header())
        out.extend(",".join(format_value(v) for v in row) for row in table.rows)
        out.append("")
    return "".join(line + "\n" for line in out)


def expected_result_header(tables):
    declared = {}
    for table in tables:
        for col, width in zip(table.columns, table.widths):
            declared[col.name] = (col, width)  # the later table wins
    names = sorted(declared, key=str.encode)
    return declaration_list("result", [declared[n][0] for n in names],
                            [declared[n][1] for n in names])


def parse_result(block_lines, columns):
    """Rows of the result block as tuples in the header's column order."""
    rows = []
    for line in block_lines:
        fields = line.split(",")
        if len(fields) != len(columns):
            raise ValueError(f"result row {line!r} has {len(fields)} values, "
                             f"expected {len(columns)}")
        row = []
        for field, col in zip(fields, columns):
            if col.kind == "int":
                if not re.fullmatch(r"-?(0|[1-9][0-9]*)", field) or field == "-0":
                    raise ValueError(f"result row {line!r}: {field!r} is no int")
                row.append(int(field))
            else:
                if not re.fullmatch(r"'[A-Za-z0-9]*'", field):
                    raise ValueError(f"result row {line!r}: {field!r} is no text")
                row.append(field[1:-1])
        rows.append(tuple(row))
    return rows


def sqlite_join(db, tables, columns):
    """Rows of the natural join in SQLite, as tuples in the order of
    columns (natjoin's), ordered by the source rows left to right, and the
    set of natjoin names of SQLite's result columns."""
    for table in tables:
        db.execute(f"DROP TABLE IF EXISTS {table.name}")
        decls = ", ".join(f"{c.alias} {'INTEGER' if c.kind == 'int' else 'TEXT'}"
                          for c in table.columns)
        db.execute(f"CREATE TABLE {table.name} ({decls})")
        marks = ", ".join("?" * len(table.columns))
        db.executemany(f"INSERT INTO {table.name} VALUES ({marks})", table.rows)
    chain = " NATURAL JOIN ".join(t.name for t in tables)
    order = ", ".join(f"{t.name}.rowid" for t in tables)
    cur = db.execute(f"SELECT * FROM {chain} ORDER BY {order}")
    by_alias = {c.alias: c.name for t in tables for c in t.columns}
    sqlite_names = [by_alias[d[0]] for d in cur.description]
    position = {name: i for i, name in enumerate(sqlite_names)}
    rows = [tuple(r[position[c.name]] for c in columns if c.name in position)
            for r in cur.fetchall()]
    return rows, sqlite_names


def check_case(natjoin, workdir, db, seed, index):
    rng = random.Random(f"{seed}-{index}")
    tables = generate_case(rng)
    command, text = write_input(rng, tables)
    input_path = os.path.join(workdir, "input.txt")
    report_path = os.path.join(workdir, "report.txt")
    with open(input_path, "w", newline="") as f:
        f.write(text)
    if os.path.exists(report_path):
        os.remove(report_path)

    def fail(message):
        return f"case {index} (seed {seed}): {message}\n--- input ---\n{text}"

    proc = subprocess.run([natjoin, input_path, report_path], capture_output=True,
                          timeout=30)
    if proc.returncode != 0:
        return fail(f"natjoin exited with status {proc.returncode}: "
                    f"{proc.stderr.decode(errors='replace').strip()}")
    with open(report_path, "rb") as f:
        report = f.read().decode("ascii", errors="replace")

    prefix = expected_prefix(command, tables)
    if not report.startswith(prefix):
        return fail("the report does not begin with the command line and the "
                    f"normalised input tables\n--- expected ---\n{prefix}"
                    f"--- report ---\n{report}")
    block = report[len(prefix):]
    if not block.endswith("\n"):
        return fail(f"the result block does not end with a line end\n--- report ---\n{report}")
    block_lines = block[:-1].split("\n")
    header = expected_result_header(tables)
    if block_lines[0] != header:
        return fail(f"result header {block_lines[0]!r}, expected {header!r}")

    declared = {c.name: c for t in tables for c in t.columns}
    columns = [declared[n] for n in sorted(declared, key=str.encode)]
    try:
        got = parse_result(block_lines[1:], columns)
    except ValueError as e:
        return fail(str(e))

    want, sqlite_names = sqlite_join(db, tables, columns)
    if sorted(sqlite_names) != sorted(c.name for c in columns) or \
            len(set(sqlite_names)) != len(sqlite_names):
        return fail(f"SQLite's result columns {sqlite_names} differ from natjoin's "
                    f"{[c.name for c in columns]}")
    if sorted(got) != sorted(want):
        missing = sorted((Counter(want) - Counter(got)).elements())
        extra = sorted((Counter(got) - Counter(want)).elements())
        return fail(f"result rows differ from SQLite's: natjoin has {len(got)}, "
                    f"SQLite {len(want)}; only in SQLite {missing[:5]}, "
                    f"only in natjoin {extra[:5]}\n--- report ---\n{report}")
    if got != want:
        return fail("result rows are right but not in left-major order\n"
                    f"--- expected order ---\n"
                    + "".join(",".join(map(format_value, r)) + "\n" for r in want)
                    + f"--- report ---\n{report}")
    return None


def csv_field(rng, text):
    if rng.random() < 0.3 or '"' in text:
        return '"' + text.replace('"', '""') + '"'
    return text


def check_csv_case(natjoin, workdir, db, seed, index):
    rng = random.Random(f"csv-{seed}-{index}")
    tables = generate_case(random.Random(f"{seed}-{index}"))
    for table in tables:
        table.rows = [tuple(v if isinstance(v, int) else "t" + v for v in row)
                      for row in table.rows]
    paths = []
    for table in tables:
        order = list(range(len(table.columns)))
        rng.shuffle(order)
        eol = rng.choice(["\n", "\r\n"])
        lines = [",".join(table.columns[k].name for k in order)]
        lines += [",".join(csv_field(rng, str(row[k])) for k in order) for row in table.rows]
        paths.append(os.path.join(workdir, table.name + ".csv"))
        with open(paths[-1], "w", newline="") as f:
            f.write(eol.join(lines) + (eol if rng.random() < 0.8 else ""))
    shell = subprocess.run(" ".join(f"'{p}'" for p in [natjoin, "--from-csv", *paths, "-"])
                           + f" | '{natjoin}' --csv - -", shell=True,
                           capture_output=True, timeout=30)

    def fail(message):
        return f"CSV case {index} (seed {seed}): {message}"

    said = shell.stderr.decode(errors="replace")
    if shell.returncode != 0 or not all(NEAR_MISS.match(line) for line in said.splitlines()):
        return fail(f"status {shell.returncode}: {said}")
    got = list(csv.reader(io.StringIO(shell.stdout.decode())))
    declared = {c.name: c for t in tables for c in t.columns}
    columns = [declared[n] for n in sorted(declared, key=str.encode)]
    if got[0] != [c.name for c in columns]:
        return fail(f"the header row is {got[0]}")
    want, _ = sqlite_join(db, tables, columns)
    want = [[str(v) for v in row] for row in want]
    if got[1:] != want:
        return fail(f"rows {got[1:]}, SQLite's {want}")
    return None


def sanitized(natjoin):
    """Whether natjoin was built with a sanitizer, whose runs start some
    twenty times slower: it is held to a quarter of the cases."""
    done = subprocess.run(["ldd", natjoin], capture_output=True)
    return b"libasan" in done.stdout or b"libubsan" in done.stdout


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: sqlite_differential_test.py NATJOIN [SEED [COUNT]]")
    natjoin = os.path.abspath(sys.argv[1])
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT_SEED
    default = DEFAULT_COUNT // 4 if sanitized(natjoin) else DEFAULT_COUNT
    count = int(sys.argv[3]) if len(sys.argv) > 3 else default

    db = sqlite3.connect(":memory:")
    passed, failures = 0, []
    with tempfile.TemporaryDirectory() as workdir:
        for index in range(count):
            for check in (check_case, check_csv_case):
                problem = check(natjoin, workdir, db, seed, index)
                if problem is None:
                    passed += 1
                else:
                    failures.append(problem)
    for problem in failures[:3]:
        print("MISMATCH " + problem, file=sys.stderr)
    if len(failures) > 3:
        print(f"... and {len(failures) - 3} more mismatches", file=sys.stderr)
    print(f"{passed} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
