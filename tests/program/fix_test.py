#!/usr/bin/env python3
"""natjoin --fix INPUT FIXED through the built program:

  * a table of inputs, each with one trap (columns in SQL order, a text type
    word, an integer type word, a type with a comma, a number type, a char
    column too narrow, texts without apostrophes), and one with all of them:
    the FIXED file byte for byte, the changes reported, and that natjoin
    --strict joins FIXED into the rows that SQLite's NATURAL JOIN gives on
    the same tables;
  * what --fix refuses (status 2, one line per case, FIXED not written);
  * that fixing FIXED again changes nothing.

Usage: fix_test.py NATJOIN
"""

import os
import sqlite3
import subprocess
import sys
import tempfile

failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(name)
        print(f"FAIL {name}: {detail}")


def run(natjoin, *args):
    return subprocess.run([natjoin, *args], capture_output=True)


# Each case: name, input, FIXED, the changes reported (less "natjoin: in.txt:").
FIXES = [
    ("columns in SQL order",
     "c\n\nR(b int, a char(2))\n1,'x'\n\nS(a char(2), c int)\n'x',3\n",
     "c\n\nR(a char(2), b int)\n'x',1\n\nS(a char(2), c int)\n'x',3\n",
     ["3: table 'R': columns put in name order (a, b)"]),
    ("a text type word, its width given",
     "c\n\nR(a varchar(10))\n'x'\n",
     "c\n\nR(a char(10))\n'x'\n",
     ["3: table 'R': column 'a': 'varchar(10)' declared as char(10)"]),
    ("a text type word without a width: the longest value, texts quoted",
     "c\n\nR(a text)\nabc\n' de '\n\nS(a character varying (4))\n'abc'\n",
     "c\n\nR(a char(4))\n'abc'\n' de '\n\nS(a char(4))\n'abc'\n",
     ["3: table 'R': column 'a': 'text' declared as char(4)",
      "4: table 'R': column 'a': 1 value put between apostrophes",
      "7: table 'S': column 'a': 'character varying (4)' declared as char(4)"]),
    ("integer type words",
     "c\n\nR(a integer, b BIGINT, c int(11), d smallint)\n1,2,3,4\n",
     "c\n\nR(a int, b int, c int, d int)\n1,2,3,4\n",
     ["3: table 'R': column 'a': 'integer' declared as int",
      "3: table 'R': column 'b': 'BIGINT' declared as int",
      "3: table 'R': column 'c': 'int(11)' declared as int",
      "3: table 'R': column 'd': 'smallint' declared as int"]),
    ("a type with a comma, and number types kept as written",
     "c\n\nP(id int, price decimal(10,2), w float, d date)\n1,12.50,1e3,2024-01-31\n",
     "c\n\nP(d char(10), id int, price char(5), w char(3))\n'2024-01-31',1,'12.50','1e3'\n",
     ["3: table 'P': columns put in name order (d, id, price, w)",
      "3: table 'P': column 'price': 'decimal(10,2)' declared as char(5), its values kept as "
      "written",
      "3: table 'P': column 'w': 'float' declared as char(3), its values kept as written",
      "3: table 'P': column 'd': 'date' declared as char(10), its values kept as written",
      "4: table 'P': column 'price': 1 value put between apostrophes",
      "4: table 'P': column 'w': 1 value put between apostrophes",
      "4: table 'P': column 'd': 1 value put between apostrophes"]),
    ("a char column too narrow",
     "c\n\nR(a char(2))\n'abcde'\n'x'\n",
     "c\n\nR(a char(5))\n'abcde'\n'x'\n",
     ["3: table 'R': column 'a': 'char(2)' declared as char(5), the width of its longest "
      "value"]),
    ("a name that holds a parenthesis is cut as the reader cuts it",
     "c\n\nR(b int, (a int)\n1,2\n",
     "c\n\nR((a int, b int)\n2,1\n",
     ["3: table 'R': columns put in name order ((a, b)"]),
    ("nothing to fix: kept byte for byte, CR LF and empty lines too",
     "any title\r\n\r\nR(a int, b char(3))\r\n1,'x'\r\n\r\n\r\nS(b char(1))\r\n'x'",
     "any title\r\n\r\nR(a int, b char(3))\r\n1,'x'\r\n\r\n\r\nS(b char(1))\r\n'x'",
     []),
    ("all of them",
     "Courses * Enrolled\n\n"
     "Courses(cid char(2), title text, credits integer, fee numeric(6,2))\n"
     "'C1','Databases',5,120.00\n'C22',Networks,4,99.5\n\n"
     "Enrolled(student varchar(20), cid string)\nAnn,C1\nBob,'C22'\nBob,C1\n",
     "Courses * Enrolled\n\n"
     "Courses(cid char(3), credits int, fee char(6), title char(9))\n"
     "'C1',5,'120.00','Databases'\n'C22',4,'99.5','Networks'\n\n"
     "Enrolled(cid char(3), student char(20))\n'C1','Ann'\n'C22','Bob'\n'C1','Bob'\n",
     ["3: table 'Courses': columns put in name order (cid, credits, fee, title)",
      "3: table 'Courses': column 'cid': 'char(2)' declared as char(3), the width of its "
      "longest value",
      "3: table 'Courses': column 'title': 'text' declared as char(9)",
      "3: table 'Courses': column 'credits': 'integer' declared as int",
      "3: table 'Courses': column 'fee': 'numeric(6,2)' declared as char(6), its values kept "
      "as written",
      "4: table 'Courses': column 'fee': 2 values put between apostrophes",
      "5: table 'Courses': column 'title': 1 value put between apostrophes",
      "7: table 'Enrolled': columns put in name order (cid, student)",
      "7: table 'Enrolled': column 'student': 'varchar(20)' declared as char(20)",
      "7: table 'Enrolled': column 'cid': 'string' declared as char(3)",
      "8: table 'Enrolled': column 'student': 3 values put between apostrophes",
      "8: table 'Enrolled': column 'cid': 2 values put between apostrophes"]),
]

# Each case: name, input, the lines of standard error (less "natjoin: in.txt:").
REFUSALS = [
    ("a name declared twice", "c\n\nR(a int, b int, a int)\n1,2,3\n",
     ["3: table 'R' declares column 'a' twice; rename one of them, or remove one with its "
      "values"]),
    ("more values than columns", "c\n\nR(a int)\n1\n2,3\n",
     ["5: 2 values for table 'R' with 1 column; remove the extra values, or declare their "
      "columns"]),
    ("fewer values in a table whose columns move", "c\n\nR(b int, a int)\n1\n",
     ["4: 1 value for table 'R' with 2 columns, which are put in name order; give the line a "
      "value for every column"]),
    ("a comma between apostrophes", "c\n\nR(a char(9), b int)\n'Smith, J.',1\n",
     ["4: a value of table 'R' holds a comma between apostrophes, which cuts it in two; "
      "remove or replace the comma"]),
    ("a text longer than 100 bytes", "c\n\nR(a text)\n'" + "x" * 101 + "'\n",
     ["4: column 'a' of table 'R' holds a text of 101 bytes, more than the 100 a char column "
      "holds; shorten it"]),
    ("every case, each on its line",
     "c\n\nR(a int, a int)\n1,2\n\nS(b text)\n'" + "y" * 120 + "'\n'p, q'\n",
     ["3: table 'R' declares column 'a' twice; rename one of them, or remove one with its "
      "values",
      "7: column 'b' of table 'S' holds a text of 120 bytes, more than the 100 a char column "
      "holds; shorten it",
      "8: a value of table 'S' holds a comma between apostrophes, which cuts it in two; "
      "remove or replace the comma"]),
    ("a warning the steps do not remove: not a whole number",
     "c\n\nR(a int)\n1.5\n",
     ["4: column 'a' of table 'R' holds '1.5', which is not a whole number; it is read as 1"]),
    ("a warning the steps do not remove: line 2", "c\nR(a int)\n1\n",
     ["2: line 2 is not empty: it is read as a header line, which usually means that the "
      "first line, the title, is missing"]),
    ("an error of the input: too few values for a join",
     "c\n\nR(a int, b int)\n1\n\nS(a int)\n1\n",
     ["4: too few values for table 'R' with 2 columns, declared at line 3; a table that is "
      "joined needs a value in every column"]),
]


def sqlite_rows(text):
    """The rows of SQLite's NATURAL JOIN of a fixed input's tables, as
    natjoin writes them, in natjoin's order."""
    db = sqlite3.connect(":memory:")
    blocks = [b for b in text.replace("\r\n", "\n").split("\n\n")[1:] if b.strip()]
    names = []
    for t, block in enumerate(blocks):
        header, *rows = block.strip("\n").split("\n")
        columns = [item.split() for item in header[header.index("(") + 1:-1].split(", ")]
        names.append(f"t{t}")
        db.execute(f"CREATE TABLE t{t} (" + ", ".join(
            f'"{n}" ' + ("INTEGER" if ty == "int" else "TEXT") for n, ty in columns) + ")")
        for row in rows:
            values = [int(v) if ty == "int" else v[1:-1]
                      for v, (n, ty) in zip(row.split(","), columns)]
            db.execute(f"INSERT INTO t{t} VALUES (" + ",".join("?" * len(values)) + ")", values)
    order = ", ".join(f"{n}.rowid" for n in names)
    cursor = db.execute(f"SELECT * FROM {' NATURAL JOIN '.join(names)} ORDER BY {order}")
    header = [d[0] for d in cursor.description]
    rows = [dict(zip(header, r)) for r in cursor.fetchall()]
    return sorted(header), [
        ",".join(str(r[n]) if isinstance(r[n], int) else f"'{r[n]}'" for n in sorted(header))
        for r in rows]


def fixes(natjoin):
    for name, given, want, changes in FIXES:
        with open("in.txt", "w", newline="") as f:
            f.write(given)
        done = run(natjoin, "--fix", "in.txt", "fixed.txt")
        got = open("fixed.txt", newline="").read() if os.path.exists("fixed.txt") else None
        said = [f"natjoin: in.txt:{c}" for c in changes]
        check(name, done.returncode == 0 and got == want and
              done.stderr.decode().splitlines() == said,
              f"status {done.returncode}, wrote {got!r}, said {done.stderr.decode()!r}")
        again = run(natjoin, "--fix", "fixed.txt", "again.txt")
        check(name + ": fixing it again changes nothing", again.returncode == 0 and
              again.stderr == b"" and open("again.txt", newline="").read() == want, again.stderr)
        joined = run(natjoin, "--strict", "--result-only", "fixed.txt", "-")
        columns, want_rows = sqlite_rows(want)
        lines = joined.stdout.decode().splitlines()
        check(name + ": --strict joins it into SQLite's rows", joined.returncode == 0 and
              lines[1:] == want_rows, f"{joined.stderr!r} {lines} {want_rows}")
        os.remove("fixed.txt")


def refusals(natjoin):
    for name, given, errors in REFUSALS:
        with open("in.txt", "w") as f:
            f.write(given)
        with open("fixed.txt", "w") as f:
            f.write("as it was\n")
        done = run(natjoin, "--fix", "in.txt", "fixed.txt")
        said = [f"natjoin: in.txt:{e}" for e in errors]
        check(name, done.returncode == 2 and done.stderr.decode().splitlines() == said and
              open("fixed.txt").read() == "as it was\n",
              f"status {done.returncode}, said {done.stderr.decode()!r}")
    done = run(natjoin, "--fix", "in.txt")
    check("one operand", done.returncode == 1 and done.stderr.startswith(
        b"natjoin: missing FIXED operand after 'in.txt'\n"), done.stderr)
    done = run(natjoin, "--fix", "in.txt", "in.txt")
    check("FIXED is INPUT", done.returncode == 2 and b"are the same file" in done.stderr,
          done.stderr)
    done = run(natjoin, "--fix", "--from-csv", "a", "b")
    check("--fix and --from-csv", done.returncode == 1 and done.stderr.startswith(
        b"natjoin: --fix and --from-csv cannot be given together\n"), done.stderr)


def main():
    natjoin = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        fixes(natjoin)
        refusals(natjoin)
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
