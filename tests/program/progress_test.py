#!/usr/bin/env python3
"""The progress line, through the built program.

Usage: progress_test.py NATJOIN

Each run writes its report to a pipe or terminal that this test leaves
unread for a while: natjoin blocks on it, so the run lasts long enough for
a progress line to be due, on any machine. What the terminal shows is
replayed as a terminal would show it (a carriage return goes back to the
start of the line, ESC [ K clears the rest of it).
"""

import os
import pty
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

HELD = 1.5  # seconds that the report's reader waits before it reads

# "natjoin: 42% (126,000 of 300,000 rows)", or "natjoin: 126,000 rows" when
# the row count is not known.
LINE = re.compile(r"natjoin: (\d+% \([\d,]+ of 300,000 rows\)|[\d,]+ rows)")
WARNING = ("natjoin: warning: in.txt:10037: the file ends in a header line"
           " without a line end; it is not read as a table")
BROKEN_PIPE = "natjoin: cannot write report file '(standard output)': Broken pipe"

failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def write_input(path):
    """A cross product of 300,000 rows (a report of 21 MB), and a last
    header line without a line end, which draws WARNING."""
    with open(path, "w") as f:
        f.write("A * B\n\nA(a char(100))\n")
        f.writelines("'%s%05d'\n" % ("x" * 60, i) for i in range(10000))
        f.write("\nB(b int)\n")
        f.writelines("%d\n" % i for i in range(30))
        f.write("\nZ(z int)")


class Reader(threading.Thread):
    """Reads a descriptor to its end (EOF, or EIO from a terminal whose
    other side has closed), or until it has read `limit` bytes, after
    waiting `hold` seconds; then closes it."""

    def __init__(self, fd, hold=0.0, limit=None):
        super().__init__(daemon=True)
        self.fd, self.hold, self.limit, self.data = fd, hold, limit, bytearray()
        self.start()

    def run(self):
        time.sleep(self.hold)
        while self.limit is None or len(self.data) < self.limit:
            try:
                chunk = os.read(self.fd, 1 << 16)
            except OSError:
                break
            if not chunk:
                break
            self.data += chunk
        os.close(self.fd)


def run(natjoin, stderr_to, stop_reading=False):
    """Runs natjoin on in.txt with the report on standard output, a pipe
    (the same terminal as standard error when stderr_to is "the terminal
    of the report"). Returns (exit status, the report, standard error)."""
    if stderr_to == "a pipe":
        err_read, err_write = os.pipe()
    else:
        err_read, err_write = pty.openpty()
    if stderr_to == "the terminal of the report":
        out_read, out_write = None, err_write
    else:
        out_read, out_write = os.pipe()
    process = subprocess.Popen(
        [natjoin, "in.txt", "-"], stdout=out_write, stderr=err_write,
        # A closed pipe then fails a write, which the run reports.
        preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
    os.close(err_write)
    if out_read is None:
        report = err = Reader(err_read, HELD)
    else:
        os.close(out_write)
        # Stopping after 4 MB leaves rows, and progress, after the wait.
        report = Reader(out_read, HELD, 4 << 20 if stop_reading else None)
        err = Reader(err_read)
    status = process.wait()
    report.join()
    err.join()
    return status, bytes(report.data), bytes(err.data).decode("latin-1")


def screen(text):
    """The lines that a terminal shows after text, and the cursor's column."""
    lines, column = [""], 0
    for piece in re.findall(r"\x1b\[K|.", text, re.S):
        if piece == "\r":
            column = 0
        elif piece == "\n":
            lines.append("")
            column = 0
        elif piece == "\x1b[K":
            lines[-1] = lines[-1][:column]
        else:
            line = lines[-1].ljust(column)
            lines[-1] = line[:column] + piece + line[column + 1:]
            column += 1
    return lines, column


def after_warning(name, shown):
    """What follows WARNING, which comes first: it is printed before the
    report is opened."""
    check(name, shown.startswith(WARNING + "\r\n"),
          f"standard error does not begin with the warning: {shown[:200]!r}")
    return shown[len(WARNING) + 2:]


def check_cleared(name, shown, message):
    """Progress lines appeared, each over the last, and the terminal holds
    an empty line with the cursor at its start when message is printed."""
    check(name, shown.endswith(message + "\r\n"),
          f"standard error does not end in the message: {shown[-200:]!r}")
    before = shown[:shown.rfind(message)]
    check(name, LINE.search(before), f"no progress line in {before[:200]!r}")
    lines, column = screen(before)
    check(name, lines == [lines[-1]] and lines[-1].strip() == "" and column == 0,
          f"the terminal shows {lines!r}, cursor at {column}, before the message")
    return before


def main():
    natjoin = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        write_input("in.txt")
        expected = subprocess.run([natjoin, "in.txt", "-"], capture_output=True,
                                  check=True).stdout

        name = "on a terminal"
        status, report, shown = run(natjoin, "a terminal")
        check(name, status == 0, f"exit status {status}")
        check(name, report == expected, "the report differs from a run without one")
        progress = after_warning(name, shown)
        check(name, LINE.search(progress), f"no progress line in {progress[:200]!r}")
        lines, column = screen(progress)
        check(name, len(lines) == 1 and lines[0].strip() == "" and column == 0,
              f"the terminal shows {lines!r}, cursor at {column}, at the end")
        # A row count that is known shows as a percentage too.
        known = [m.group(0) for m in LINE.finditer(progress) if "%" in m.group(0)]
        if not known:
            print("note: the row count was not known; the lines show rows alone")

        name = "an error after the line"
        status, _, shown = run(natjoin, "a terminal", stop_reading=True)
        check(name, status == 2, f"exit status {status}")
        check_cleared(name, after_warning(name, shown), BROKEN_PIPE)

        name = "standard error a pipe"
        status, report, shown = run(natjoin, "a pipe")
        check(name, status == 0 and report == expected, f"exit status {status}")
        check(name, shown == WARNING + "\n", f"standard error {shown!r}")

        name = "the report on the same terminal"
        status, report, _ = run(natjoin, "the terminal of the report")
        check(name, status == 0, f"exit status {status}")
        check(name, report.replace(b"\r\n", b"\n") ==
              WARNING.encode() + b"\n" + expected,
              "the terminal shows more than the report and the warning")

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
