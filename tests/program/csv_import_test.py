#!/usr/bin/env python3
"""natjoin --from-csv FILE.csv... INPUT through the built program:

  * the input file it writes, byte for byte, for CSV files with quotes,
    doubled quotes, CR LF, empty fields, UTF-8 and a byte order mark, and
    that natjoin --strict reads it;
  * each kind of CSV it refuses: status 2, one line naming FILE:LINE and what
    to change, and an existing INPUT left as it was;
  * its warnings (more rows than natjoin reads, more than 50 columns);
  * its output piped into natjoin.

Usage: csv_import_test.py NATJOIN
"""

import os
import subprocess
import sys
import tempfile

failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(name)
        print(f"FAIL {name}: {detail}")


def escaped(message):
    """message as the quoting rule writes it: each {mark} replaced by the
    escaped or cut value it stands for."""
    for mark, shown in SHOWN.items():
        message = message.replace(mark, shown)
    return message.encode()


SHOWN = {"{nul}": "x\\x00y", "{lf}": "two\\nlines", "{cr}": "x\\ry", "{long}": "y" * 80 + "..."}


def run(natjoin, *args, data=None):
    return subprocess.run([natjoin, *args], input=data, capture_output=True)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def imports(natjoin):
    """Accepted files and the input file each gives."""
    write("orders.csv", b"oid,customer id,amount\r\n1,7,250\r\n2,8,12.50\r\n3,7,-4\r\n")
    write("customers.csv",
          b'\xef\xbb\xbfcustomer id,name,city\n7,"O""Brien",Z\xc3\xbcrich\n8,Ann,\n'
          b'9,"Bob ""B""",Oslo')
    cases = [
        ("quotes, CR LF, empty fields, UTF-8 and a byte order mark",
         ["orders.csv", "customers.csv"],
         b"orders.csv * customers.csv\n\n"
         b"orders(amount char(5), customer_id int, oid int)\n"
         b"'250',7,1\n'12.50',8,2\n'-4',7,3\n\n"
         b"customers(city char(7), customer_id int, name char(7))\n"
         b"'Z\xc3\xbcrich',7,'O\"Brien'\n'',8,'Ann'\n'Oslo',9,'Bob \"B\"'\n"),
    ]
    write("ints.csv", b"a,b,c,d\n-2147483648,0,\"5\",07\n2147483647,-1,6,8\n")
    cases.append(("what is an int: as natjoin writes one, quoted or not",
                  ["ints.csv"],
                  b"ints.csv\n\nints(a int, b int, c int, d char(2))\n"
                  b"-2147483648,0,5,'07'\n2147483647,-1,6,'8'\n"))
    write("edges.csv", b"b,a\n2147483648,-0\n,'x'\n")
    cases.append(("beyond 32 bits, -0, an empty field and apostrophes are texts",
                  ["edges.csv"],
                  b"edges.csv\n\nedges(a char(3), b char(10))\n'-0','2147483648'\n''x'',''\n"))
    write("left.csv", b"k,n\n1,2\n")
    write("right.csv", b"k\nx\n")
    write("none.csv", b"k,n\n")
    cases.append(("a name holds texts in one file: it is char in every file, so that they join",
                  ["left.csv", "right.csv", "none.csv"],
                  b"left.csv * right.csv * none.csv\n\nleft(k char(1), n int)\n'1',2\n\n"
                  b"right(k char(1))\n'x'\n\nnone(k char(1), n int)\n"))
    os.makedirs("dir.name", exist_ok=True)
    write("dir.name/empty table.tsv.csv", b"x y\n")
    cases.append(("a header alone; the name less folder and last extension",
                  ["dir.name/empty table.tsv.csv"],
                  b"empty table.tsv.csv\n\nempty_table.tsv(x_y int)\n"))
    write("hundred.csv", b"t\n" + b"x" * 100 + b"\n")
    cases.append(("a text of 100 bytes", ["hundred.csv"],
                  b"hundred.csv\n\nhundred(t char(100))\n'" + b"x" * 100 + b"'\n"))
    for name, files, want in cases:
        done = run(natjoin, "--from-csv", *files, "out.txt")
        got = open("out.txt", "rb").read() if os.path.exists("out.txt") else b""
        check(name, done.returncode == 0 and done.stderr == b"" and got == want,
              f"status {done.returncode}, stderr {done.stderr!r}, wrote {got!r}")
        strict = run(natjoin, "--strict", "out.txt", "report.txt")
        check(name + ": --strict reads it", strict.returncode == 0, strict.stderr)
        os.remove("out.txt")


def refusals(natjoin):
    """Each CSV that --from-csv refuses, and the line it gives."""
    cases = [
        ("a comma in a text", b"a,b\n1,\"x,y\"\n",
         "bad.csv:2: column 'b': the value 'x,y' holds a comma, which the input format cannot "
         "hold; remove or replace it in the CSV"),
        ("a NUL byte", b"a\nx\0y\n",
         "bad.csv:2: column 'a': the value '{nul}' holds a NUL byte, which the input format "
         "cannot hold; remove it in the CSV"),
        ("LF inside quotes", b"a,b\n1,2\n3,\"two\nlines\"\n",
         "bad.csv:3: column 'b': the value '{lf}' holds a line end (CR or LF), which the "
         "input format cannot hold; put the text on one line in the CSV"),
        ("CR inside a field", b"a\nx\ry\n",
         "bad.csv:2: column 'a': the value '{cr}' holds a line end (CR or LF), which the input "
         "format cannot hold; put the text on one line in the CSV"),
        ("a text of 101 bytes", b"a\n" + b"y" * 101 + b"\n",
         "bad.csv:2: column 'a': the value '{long}' is longer than the 100 bytes "
         "that the input format holds; shorten it in the CSV"),
        ("a repeated name", b"a,b,a b,b\n1,2,3,4\n",
         "bad.csv:1: column name 'b' is given twice (header fields 2 and 4); rename one of them"),
        ("an empty name", b"a,,c\n1,2,3\n",
         "bad.csv:1: header field 2, the name of a column, '' is empty; write the column's name "
         "there"),
        ("a name of 31 bytes", b"a" * 31 + b"\n1\n",
         "bad.csv:1: header field 1, the name of a column, '" + "a" * 31 + "' is longer than 30 "
         "bytes; write the column's name there"),
        ("too few fields", b"a,b\n1,2\n3\n",
         "bad.csv:3: the row has 1 field, the header row 2; give the row one field per column, "
         "quoting a field that holds a comma"),
        ("too many fields", b"a,b\r\n1,2\r\n3,4,5\r\n",
         "bad.csv:3: the row has 3 fields, the header row 2; give the row one field per column, "
         "quoting a field that holds a comma"),
        ("a quote left open", b"a\n\"open\n",
         "bad.csv:2: a quoted field has no closing quote; end it with '\"', doubling each quote "
         "inside it"),
        ("text after a closing quote", b"a\n\"x\"y\n",
         "bad.csv:2: a quoted field is followed by more text before the next comma; quote the "
         "whole field, doubling each quote inside it"),
        ("an empty file", b"",
         "bad.csv: the file is empty; its first row must name the columns"),
    ]
    for name, data, message in cases:
        write("bad.csv", data)
        write("kept.txt", b"as it was\n")
        done = run(natjoin, "--from-csv", "good.csv", "bad.csv", "kept.txt")
        line = b"natjoin: " + escaped(message) + b"\n"
        check(name, done.returncode == 2 and done.stderr == line and open("kept.txt", "rb").read() == b"as it was\n",
              f"status {done.returncode}, stderr {done.stderr!r}")
    write("a(b).csv", b"x\n1\n")
    done = run(natjoin, "--from-csv", "a(b).csv", "out.txt")
    check("a file name that no table name can be", done.returncode == 2 and done.stderr ==
          b"natjoin: a(b).csv: the table's name 'a(b)', the file's name without folder and "
          b"extension, holds a parenthesis; rename the file\n", done.stderr)
    done = run(natjoin, "--from-csv", "missing.csv", "out.txt")
    check("a missing file", done.returncode == 2 and b"cannot read input file 'missing.csv'"
          in done.stderr and not os.path.exists("out.txt"), done.stderr)
    done = run(natjoin, "--from-csv", "good.csv")
    check("one operand", done.returncode == 1 and done.stderr.startswith(
        b"natjoin: missing INPUT operand after 'good.csv'\n"), done.stderr)
    done = run(natjoin, "--from-csv", "--csv", "good.csv", "out.txt")
    check("--csv", done.returncode == 1 and done.stderr.startswith(
        b"natjoin: --from-csv writes no report and takes no --result-only or --csv\n"),
        done.stderr)


def warnings(natjoin):
    write("big.csv", b"k\n" + b"".join(b"%d\n" % i for i in range(10002)))
    done = run(natjoin, "--from-csv", "big.csv", "out.txt")
    check("more rows than natjoin reads", done.returncode == 0 and done.stderr ==
          b"natjoin: warning: big.csv:10002: table 'big' has 10002 rows, more than the 10000 "
          b"that natjoin reads into a table; join it with --max-rows 10002\n", done.stderr)
    done = run(natjoin, "--max-rows", "10002", "--from-csv", "big.csv", "out.txt")
    check("--max-rows takes them", done.returncode == 0 and done.stderr == b"", done.stderr)
    joined = run(natjoin, "--max-rows", "10002", "--strict", "--count", "out.txt")
    check("--max-rows reads them all", joined.stdout.startswith(b"10002 rows"), joined.stdout)
    header = b",".join(b"c%02d" % i for i in range(51, -1, -1))
    write("wide.csv", header + b"\n" + b",".join(b"1" for _ in range(52)) + b"\n")
    done = run(natjoin, "--from-csv", "wide.csv", "out.txt")
    check("more than 50 columns", done.returncode == 0 and done.stderr ==
          b"natjoin: warning: wide.csv:1: table 'wide' has 52 columns, more than the 50 a table "
          b"holds; a join reads only the first 50 in name order, up to 'c49'\n", done.stderr)


def pipeline(natjoin):
    """Two CSV files joined: --from-csv into standard output, natjoin --csv
    reading standard input."""
    write("orders.csv", b"oid,customer,amount\r\n1,7,250\r\n2,8,99\r\n3,7,-4\r\n4,5,1\r\n")
    write("customers.csv", b'customer,name\n7,"Smith, J."\n8,Ann\n')
    imported = run(natjoin, "--from-csv", "orders.csv", "customers.csv", "-")
    check("a comma in a text is refused in a pipe too", imported.returncode == 2, imported.stderr)
    write("customers.csv", b'customer,name\n7,"J ""Jo"" Smith"\n8,Ann\n')
    shell = subprocess.run(f"'{natjoin}' --from-csv orders.csv customers.csv - | "
                           f"'{natjoin}' --strict --csv - -", shell=True, capture_output=True)
    want = (b'amount,customer,name,oid\n250,7,"J ""Jo"" Smith",1\n99,8,Ann,2\n'
            b'-4,7,"J ""Jo"" Smith",3\n')
    check("--from-csv piped into natjoin --csv", shell.returncode == 0 and
          shell.stdout == want and shell.stderr == b"", f"{shell.stdout!r} {shell.stderr!r}")


def main():
    natjoin = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        write("good.csv", b"a\n1\n")
        for step in (imports, refusals, warnings, pipeline):
            step(natjoin)
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
