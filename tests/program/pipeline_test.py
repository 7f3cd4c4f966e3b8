#!/usr/bin/env python3
"""--count, --result-only and --csv through the built program, as a
pipeline would use them, each held to the full report of the same input:

  * --result-only writes the full report's last table block, byte for byte;
  * --count prints the result's rows and the full report's bytes (with
    --csv or --result-only, the bytes of that report);
  * --csv is read back by Python's csv module and by sqlite3's .import into
    the very rows of the result block: a header of its column names, ints
    as written, texts as the report writes them without the apostrophes.

Usage: pipeline_test.py NATJOIN
"""

import csv
import io
import os
import subprocess
import sys
import tempfile

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")

# Each case: a name and an input. The texts of the last hold what CSV must
# quote (a double quote, a CR) or could read as no row (an empty text
# alone), and one cut to its width.
CASES = [
    ("the worked example", open(os.path.join(DATA, "worked.in"), "rb").read()),
    ("a chain of three tables", open(os.path.join(DATA, "chain_three_tables.in"), "rb").read()),
    ("texts that CSV quotes",
     b"quotes\n\nR(a int, b char(6))\n1,'say \"hi\"'\n2,'a\rb'\n-3,''\n4,'   '\n\n"
     b"S(a int, c char(1))\n1,'\"'\n2,'x'\n-3,''\n4,'yz'\n"),
    ("a text alone on its row", b"alone\n\nR(a char(3))\n''\n'abcd'\n"),
    ("no shared column", b"cross\n\nA(a int)\n1\n2\n\nB(b char(2))\n'p'\n'q'\n"),
]


def run(natjoin, *args, data=None):
    done = subprocess.run([natjoin, *args], input=data, capture_output=True)
    # Warnings (texts cut to their width) are expected; errors are not.
    if done.returncode != 0:
        raise AssertionError(f"natjoin {' '.join(args)}: status {done.returncode}, "
                             f"stderr {done.stderr!r}")
    return done.stdout


def result_block(report):
    """The last table block of a full report: from its header line on."""
    return report[report.rindex(b"\n\nresult (") + 2:]


def result_rows(block):
    """The header's column names and the data lines' values of a result
    block, as texts: a char value without its apostrophes."""
    lines = block.decode("latin-1").split("\n")[:-1]
    header = lines[0][len("result ("):-1]
    names = [item.split(" ")[0] for item in header.split(", ")] if header else []
    rows = [[v[1:-1] if v.startswith("'") else v for v in line.split(",")] for line in lines[1:]]
    return [names] + rows


def sqlite_rows(csv_bytes, folder):
    """The rows of the CSV imported by sqlite3: its header, then SELECT *."""
    path = os.path.join(folder, "result.csv")
    with open(path, "wb") as f:
        f.write(csv_bytes)
    # A header row names the new table's columns.
    header = next(csv.reader(io.StringIO(csv_bytes.decode("latin-1"), newline="")))
    out = subprocess.run(["sqlite3", ":memory:", "-cmd", f".import --csv {path} t", "-csv",
                          "SELECT * FROM t"], capture_output=True, check=True).stdout
    return [header] + list(csv.reader(io.StringIO(out.decode("latin-1"), newline="")))


def check(natjoin, name, data, folder):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{name}: {what}: got {got!r}, expected {want!r}")

    full = run(natjoin, "-", "-", data=data)
    block = result_block(full)
    rows = len(block.split(b"\n")) - 2
    only = run(natjoin, "--result-only", "-", "-", data=data)
    expect("--result-only", only, block)
    csv_bytes = run(natjoin, "--csv", "-", "-", data=data)
    for form, report in (([], full), (["--result-only"], only), (["--csv"], csv_bytes)):
        expect(f"--count {' '.join(form)}", run(natjoin, "--count", *form, "-", data=data),
               f"{rows} rows, {len(report)} bytes\n".encode())
    want = result_rows(block)
    read = list(csv.reader(io.StringIO(csv_bytes.decode("latin-1"), newline="")))
    expect("the CSV read by Python", read, want)
    expect("the CSV imported by sqlite3", sqlite_rows(csv_bytes, folder), want)
    expect("the CSV's line ends", b"\r\n" in csv_bytes, False)
    return failures


def main():
    natjoin = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, data in CASES:
            failures += check(natjoin, name, data, folder)
    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(CASES)} inputs, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
