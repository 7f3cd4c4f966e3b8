#!/usr/bin/env python3
"""Checks that a natjoin report and sqlite3's CSV output hold the same
multiset of result rows; prints the number of rows when they do.

Usage: check.py [--sort-limit N] REPORT PEER_CSV [REPORT PEER_CSV ...]
       check.py --rows REPORT [REPORT ...]

REPORT is natjoin's report; its result block is the one that starts at the
last line "result (...)" after an empty line. PEER_CSV is what the
workload's peer.sql writes: a header line of column names, then one row a
line. Both are brought to one form: the values in natjoin's column order,
joined by commas, texts without quotes (the workloads' texts hold letters
and digits only, see generate.py).

Up to N rows (default 2,000,000) the sorted rows are compared and the first
difference is shown; above that only the row counts and an order-free
checksum (the sum of the rows' hashes) are compared, which needs no sort.
Each pair is checked in turn and its row count printed on its own line.
Exits 1 when the rows of a pair differ or a file is not in the expected
form, after checking every pair.

With --rows there is no peer (the workloads that sqlite3 cannot take): each
report's result rows are only checked for their form, cheaply, and counted.
"""

import argparse
import mmap
import re
import sys

INT = re.compile(rb"-?(0|[1-9][0-9]*)")
MASK = (1 << 64) - 1


class Mismatch(Exception):
    pass


def result_header(path):
    """(offset of the first result row, [(name, is_text)])."""
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
        at = m.rfind(b"\n\nresult (")
        if at < 0:
            raise Mismatch(f"{path}: no result block")
        end = m.find(b"\n", at + 2)
        header = m[at + 2:end if end >= 0 else len(m)]
    if not header.endswith(b")"):
        raise Mismatch(f"{path}: result header {header!r} is not closed")
    columns = []
    for item in header[len(b"result ("):-1].split(b", "):
        name, _, kind = item.partition(b" ")
        if kind != b"int" and not re.fullmatch(rb"char\([0-9]+\)", kind):
            raise Mismatch(f"{path}: result column {item!r} has no known type")
        columns.append((name, kind != b"int"))
    return end + 1, columns


def natjoin_rows(path, columns):
    """The result rows in the common form: bytes, one per row."""
    start, _ = result_header(path)
    texts = sum(1 for _, is_text in columns if is_text)
    with open(path, "rb") as f:
        f.seek(start)
        for line in f:
            if not line.endswith(b"\n"):
                raise Mismatch(f"{path}: last line {line!r} has no line end")
            line = line[:-1]
            # Cheap form check on every row: the right number of commas and
            # apostrophes; the sorted comparison below checks each field.
            if line.count(b",") != len(columns) - 1 or line.count(b"'") != 2 * texts:
                raise Mismatch(f"{path}: result row {line!r} is not of the header's form")
            yield line.replace(b"'", b"")


def strict_natjoin_rows(path, columns):
    start, _ = result_header(path)
    with open(path, "rb") as f:
        f.seek(start)
        for line in f:
            fields = line.rstrip(b"\n").split(b",")
            if len(fields) != len(columns):
                raise Mismatch(f"{path}: result row {line!r} has {len(fields)} values "
                               f"for {len(columns)} columns")
            for field, (name, is_text) in zip(fields, columns):
                good = (field.startswith(b"'") and field.endswith(b"'") and len(field) >= 2
                        if is_text else INT.fullmatch(field) and field != b"-0")
                if not good:
                    raise Mismatch(f"{path}: {field!r} in row {line!r} is no "
                                   f"{'text' if is_text else 'int'} for {name.decode()}")
            yield line.rstrip(b"\n").replace(b"'", b"")


def peer_rows(path, names):
    with open(path, "rb") as f:
        header = f.readline().rstrip(b"\r\n").split(b",")
        if sorted(header) != sorted(names) or len(set(header)) != len(header):
            raise Mismatch(f"{path}: columns {header} differ from natjoin's {names}")
        order = [header.index(n) for n in names]
        same = order == list(range(len(names)))
        for line in f:
            line = line.rstrip(b"\r\n")
            if b'"' in line:
                raise Mismatch(f"{path}: quoted field in {line!r}")
            if same:
                yield line
            else:
                fields = line.split(b",")
                yield b",".join(fields[i] for i in order)


def summary(rows):
    count = total = 0
    for row in rows:
        count += 1
        total += hash(row)
    return count, total & MASK


def check(report, peer, sort_limit):
    """The number of result rows; raises Mismatch when they differ."""
    _, columns = result_header(report)
    names = [name for name, _ in columns]
    with open(peer, "rb") as f:
        peer_count = sum(1 for _ in f) - 1
    if peer_count <= sort_limit:
        ours = sorted(strict_natjoin_rows(report, columns))
        theirs = sorted(peer_rows(peer, names))
        if ours != theirs:
            extra = sorted(set(ours) - set(theirs))[:3]
            missing = sorted(set(theirs) - set(ours))[:3]
            raise Mismatch(f"natjoin gives {len(ours)} rows, sqlite3 {len(theirs)}; "
                           f"only in natjoin: {extra}; only in sqlite3: {missing}"
                           + ("; the counts of repeated rows differ"
                              if not extra and not missing else ""))
        return len(ours)
    ours = summary(natjoin_rows(report, columns))
    theirs = summary(peer_rows(peer, names))
    if ours != theirs:
        raise Mismatch(f"natjoin gives {ours[0]} rows (checksum {ours[1]:016x}), "
                       f"sqlite3 {theirs[0]} (checksum {theirs[1]:016x})")
    return ours[0]


def count(report):
    """The number of result rows; raises Mismatch when one is out of form."""
    _, columns = result_header(report)
    return sum(1 for _ in natjoin_rows(report, columns))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sort-limit", type=int, default=2_000_000)
    parser.add_argument("--rows", action="store_true",
                        help="count each report's result rows, with no peer")
    parser.add_argument("files", nargs="+", metavar="REPORT PEER_CSV")
    args = parser.parse_args()
    if not args.rows and len(args.files) % 2:
        parser.error("give files in pairs: REPORT PEER_CSV")
    jobs = ([(count, report) for report in args.files] if args.rows else
            [(lambda r, p=peer: check(r, p, args.sort_limit), report)
             for report, peer in zip(args.files[::2], args.files[1::2])])
    status = 0
    for job, report in jobs:
        try:
            print(job(report), flush=True)
        except (Mismatch, OSError) as e:
            print(f"check: {report}: {e}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
