#!/usr/bin/env python3
"""Writes two inputs that are hard on the table model into OUTDIR, for
bench/run --degenerate, which times natjoin on them.

Usage: degenerate.py OUTDIR

  many_tables.txt  a million tables without columns, one header line "R()"
                   each (4 MB); their join is one empty row
  dead_chain.txt   A(a int) and B(b int) of 10,000 rows each and C(a int,
                   b int) of one row that matches neither: the result is
                   empty, but A x B has 10^8 rows
"""

import os
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "many_tables.txt"), "w", newline="\n") as f:
        f.write("a million tables R()\n\n" + "R()\n" * 1_000_000)
    n = 10_000
    with open(os.path.join(out, "dead_chain.txt"), "w", newline="\n") as f:
        f.write("A * B * C: A x B has 10^8 rows, C matches none\n\n")
        f.write("A(a int)\n" + "".join(f"{i}\n" for i in range(1, n + 1)))
        f.write("\nB(b int)\n" + "".join(f"{i}\n" for i in range(1, n + 1)))
        f.write("\nC(a int, b int)\n0,0\n")


if __name__ == "__main__":
    main()
