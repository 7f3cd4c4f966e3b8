#!/usr/bin/env python3
"""No message of natjoin holds a byte that a terminal acts on, and none is
long, whatever the input holds:

  * every byte value 0..255 (a sample of each class of them for a
    sanitized program) in every place of an input that messages
    quote (the title, a table name, a column's name, a type, a data line,
    the last line without a line end), each input run in every form (the
    full report, --result-only, --csv, --count, --strict; for a sanitized
    program the full report and --strict);
  * parts of a megabyte in each place that a message quotes, and a column
    list whose names are all escapes, out of order;
  * paths that hold control bytes, in an input error and a read error.

Each line on standard error must begin with "natjoin: ", be valid UTF-8
without a control character (U+0000..U+001F, U+007F..U+009F), and be at
most MOST_LINE bytes long. A run may succeed or fail (exit 0 or 2), never
crash.

Usage: byte_sweep_test.py NATJOIN
"""

import concurrent.futures
import os
import subprocess
import sys
import tempfile
import time

# The longest message line allowed. The longest there is, the order warning
# of a table of 50 columns whose 30-byte names are all escapes (4 bytes
# each), comes to some 10 KiB besides its path; this one gives 7.5 KiB.
MOST_LINE = 12 * 1024
# A long line here is a fault long before the limit: the sweep's inputs
# quote at most a few short texts per line.
MOST_SWEEP_LINE = 1024

FORMS = [[], ["--result-only"], ["--csv"], ["--count"], ["--strict"]]


def sweep_inputs(byte):
    """(place, input) with byte in each place that a message may quote. Each
    input draws warnings that quote that place; a second table joins on b."""
    x = bytes([byte])
    second = b"\n\nS(b char(3), c int)\n'x',3\n"
    return [
        ("title", b"ti" + x + b"tle\n\nR(a int, b char(3))\n1x,'abcd'\n" + second),
        ("table name", b"t\n\nR" + x + b"x(a int, b char(3))\n1,'abcd'\n" + second),
        ("column name", b"t\n\nR(a" + x + b"a int, b char(3))\n1x,'x'\n" + second),
        ("type", b"t\n\nR(a int, b te" + x + b"xt)\n1,'x'\n" + second),
        ("data line", b"t\n\nR(a int, b char(3))\n1" + x + b"2,'ab" + x + b"cd'\n" + second),
        ("last line", b"t\n\nR(a int, b char(3))\n1,'x'" + second + b"'x',3" + x),
    ]


def long_inputs(n):
    """(what, input) with a part of n bytes in each place a message quotes."""
    controls = [c for c in range(32) if c != 10] + [0x7F]
    names = b", ".join(bytes([controls[k % len(controls)]]) * 29 + bytes([0x80 + k]) + b" char(100)"
                       for k in range(60, 0, -1))
    return [
        ("a long int field", b"t\n\nR(a int)\n1" + b"\x1b" * n + b"\n"),
        ("a long type", b"t\n\nR(a tex" + b"t\r" * n + b")\n1\n"),
        ("a long table name", b"t\n\nR" + b"\x07" * n + b"(a int)\n1\n\nS(a int)\n1\n"),
        ("a long column name", b"t\n\nR(a" + b"\x9b" * n + b" int)\n1\n\nS(b int)\n1\n"),
        ("a tab in a long item", b"t\n\nR(\t" + b"c" * n + b" int)\n1\n"),
        ("a comma in a long type", b"t\n\nR(a dec(" + b"9\x00" * n + b",2), b int)\n1,2,3\n"),
        ("names all escapes, out of order", b"t\n\nR(" + names + b")\n\nS(a int)\n1\n"),
    ]


def bad_lines(stderr, most):
    """What is wrong with the lines of stderr, one text per fault."""
    faults = []
    lines = stderr.split(b"\n")
    if lines[-1] == b"":
        lines.pop()  # the last line's end
    for line in lines:
        shown = line[:60]
        if not line.startswith(b"natjoin: "):
            faults.append(f"a line that is no message: {shown!r}")
        if len(line) > most:
            faults.append(f"a line of {len(line)} bytes: {shown!r}")
        try:
            text = line.decode("utf-8")
        except UnicodeDecodeError as error:
            faults.append(f"a byte of no UTF-8 sequence at {error.start}: {line!r}"[:300])
            continue
        controls = [c for c in text if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F]
        if controls:
            faults.append(f"control characters {controls[:4]!r}: {line!r}"[:300])
    return faults


def check_runs(natjoin, folder, name, data, forms, most):
    """Runs natjoin in each form on data written to folder/name; returns the
    faults found, each naming its run."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    faults = []
    for form in forms:
        report = [] if "--count" in form else [path + ".report"]
        done = subprocess.run([natjoin, *form, path, *report], capture_output=True)
        found = [] if done.returncode in (0, 2) else [f"exit status {done.returncode}"]
        found += bad_lines(done.stderr, most)
        faults += [f"natjoin {' '.join(form) or '(full)'} on {name}: {fault}" for fault in found]
    return faults


def run_all(natjoin, folder, inputs, forms, most):
    """check_runs of each (name, data) of inputs, a few at a time."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(3, os.cpu_count() or 1)) as pool:
        futures = [pool.submit(check_runs, natjoin, folder, name, data, forms, most)
                   for name, data in inputs]
        return [fault for future in futures for fault in future.result()]


def sanitized(natjoin):
    """Whether natjoin was built with a sanitizer, whose runs start some
    twenty times slower."""
    done = subprocess.run(["ldd", natjoin], capture_output=True)
    return b"libasan" in done.stdout or b"libubsan" in done.stdout


def swept_bytes(natjoin):
    """Every byte value; for a sanitized program, the bytes of each class
    that messages treat apart (controls, DEL, C1 leads and continuations,
    UTF-8 leads, invalid bytes) and every eighth byte of the rest."""
    if not sanitized(natjoin):
        return range(256)
    edges = {0x09, 0x0A, 0x0D, 0x1B, 0x7F, 0x80, 0x9B, 0xBF, 0xC0, 0xC2, 0xE2, 0xF0, 0xF5, 0xFF}
    return sorted(set(range(0x20)) | edges | set(range(0, 256, 8)))


def main():
    natjoin = os.path.abspath(sys.argv[1])
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        start = time.monotonic()
        inputs = [(f"b{byte:02x}-{k}.txt", data)
                  for byte in swept_bytes(natjoin) for k, (_, data) in enumerate(sweep_inputs(byte))]
        # A sanitized program shows its faults of memory in any form: the
        # full report and --strict, whose messages differ, are enough.
        forms = FORMS[::4] if sanitized(natjoin) else FORMS
        faults += run_all(natjoin, folder, inputs, forms, MOST_SWEEP_LINE)
        print(f"byte sweep: {len(inputs) * len(forms)} runs, {time.monotonic() - start:.1f} s")

        start = time.monotonic()
        inputs = [(f"long-{k}.txt", data) for k, (_, data) in enumerate(long_inputs(1 << 20))]
        faults += run_all(natjoin, folder, inputs, [[], ["--strict"]], MOST_LINE)
        print(f"long parts: {len(inputs) * 2} runs, {time.monotonic() - start:.1f} s")

        # A path with control bytes: in an input's warning, and in a read error.
        odd = "in\x1b[2J\r\n.txt"
        faults += check_runs(natjoin, folder, odd, b"t\n\nR(a int)\n1x\n", [[]], MOST_SWEEP_LINE)
        done = subprocess.run([natjoin, os.path.join(folder, "no\x07such"), "-"],
                              capture_output=True)
        faults += [f"a missing input: {fault}" for fault in bad_lines(done.stderr, MOST_SWEEP_LINE)]
        if b"no\\x07such" not in done.stderr:
            faults.append(f"a missing input: the path is not shown escaped: {done.stderr!r}")

    for fault in faults[:40]:
        print(fault)
    if faults:
        print(f"{len(faults)} faults")
        return 1
    print("every message line is printable UTF-8 and bounded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
