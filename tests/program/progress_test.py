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
LINE = re.compile(r"natjoin: (\d+% \([\d,]+ of [\d,]+ rows\)|[\d,]+ rows)")
WARNING = ("natjoin: warning: in.txt:10037: the file ends in a header line"
           " without a line end; it is not read as a table")
BROKEN_PIPE = "natjoin: cannot write report file '(standard output)': Broken pipe"

failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


# A cross product of 10,000,000 rows, some 700 MB, for a report replaced
# through a new file: far more than is written before the signal.
CROSS = ("A * B\n\nA(a char(60))\n" +
         "".join("'%s%05d'\n" % ("x" * 50, i) for i in range(10000)) +
         "\nB(b int)\n" + "".join("%d\n" % i for i in range(1000)))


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
    waiting `hold` seconds; then closes it (once `release` is set, when
    given). `seen` is set once what it has read matches LINE."""

    def __init__(self, fd, hold=0.0, limit=None, release=None):
        super().__init__(daemon=True)
        self.fd, self.hold, self.limit, self.data = fd, hold, limit, bytearray()
        self.release, self.seen = release, threading.Event()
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
            recent = self.data[-len(chunk) - 100:].decode("latin-1")
            if not self.seen.is_set() and LINE.search(recent):
                self.seen.set()
        if self.release is not None:
            self.release.wait()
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


def interrupt(natjoin, report_path=None):
    """Runs natjoin with standard error on a terminal and sends it SIGINT
    once a progress line shows. The report goes to report_path, a file
    replaced through a new one, with the input fed through standard input
    after a wait (so that the line is due as soon as rows are written);
    or, without report_path, to a pipe that is read for 4 MB and then left
    full. Returns (exit status, standard error), or None when the run ended
    before a line showed."""
    err_read, err_write = pty.openpty()
    release = threading.Event()
    if report_path is None:
        in_read = None
        out_read, out_write = os.pipe()
        args = [natjoin, "in.txt", "-"]
    else:
        in_read, in_write = os.pipe()
        out_read, out_write = None, None
        args = [natjoin, "-", report_path]
    process = subprocess.Popen(args, stdin=in_read, stdout=out_write, stderr=err_write)
    os.close(err_write)
    err = Reader(err_read)
    if report_path is None:
        os.close(out_write)
        report = Reader(out_read, HELD, 4 << 20, release)
    else:
        os.close(in_read)
        time.sleep(HELD)
        with open(in_write, "w") as feed:
            feed.write(CROSS)
    while not err.seen.wait(0.05):
        if process.poll() is not None:
            break
    if err.seen.is_set():
        process.send_signal(signal.SIGINT)
    status = process.wait()
    release.set()
    if report_path is None:
        report.join()
    err.join()
    if not err.seen.is_set():
        return None
    return status, bytes(err.data).decode("latin-1")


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


def check_cleared(name, shown, message=None):
    """The warning came first, then progress lines, each over the last, and
    the terminal holds an empty line with the cursor at its start when the
    run ends, or when message is printed. Returns the progress lines."""
    check(name, shown.startswith(WARNING + "\r\n"),
          f"standard error does not begin with the warning: {shown[:200]!r}")
    lines = shown[len(WARNING) + 2:]
    if message is not None:
        check(name, lines.endswith(message + "\r\n"),
              f"standard error does not end in the message: {shown[-200:]!r}")
        lines = lines[:lines.rfind(message)]
    check(name, LINE.search(lines), f"no progress line in {lines[:200]!r}")
    shows, column = screen(lines)
    check(name, shows == [shows[-1]] and shows[-1].strip() == "" and column == 0,
          f"the terminal shows {shows!r}, cursor at {column}, at the end")
    return lines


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
        before = check_cleared(name, shown)
        # A row count that is known shows as a percentage too.
        known = [m.group(0) for m in LINE.finditer(before) if "%" in m.group(0)]
        if not known:
            print("note: the row count was not known; the lines show rows alone")

        name = "an error after the line"
        status, _, shown = run(natjoin, "a terminal", stop_reading=True)
        check(name, status == 2, f"exit status {status}")
        check_cleared(name, shown, BROKEN_PIPE)

        name = "standard error a pipe"
        status, report, shown = run(natjoin, "a pipe")
        check(name, status == 0 and report == expected, f"exit status {status}")
        check(name, shown == WARNING + "\n", f"standard error {shown!r}")

        name = "the report on the same terminal"
        status, report, _ = run(natjoin, "the terminal of the report")
        check(name, status == 0, f"exit status {status}")
        check(name, report.replace(b"\r\n", b"\n") ==
              WARNING.encode() + b"\n" + expected,
              "the terminal shows more than the warning and the report")

        name = "SIGINT, the report to a pipe"
        outcome = interrupt(natjoin)
        check(name, outcome is not None, "the run ended before a progress line")
        if outcome is not None:
            status, shown = outcome
            check(name, status == -signal.SIGINT, f"exit status {status}")
            check_cleared(name, shown)

        name = "SIGINT, the report replaced through a new file"
        with open("report", "w") as f:
            f.write("an earlier report\n")
        outcome = interrupt(natjoin, "report")
        if outcome is None:
            print(f"note: {name}: the run ended before a progress line")
        else:
            status, shown = outcome
            check(name, status == -signal.SIGINT, f"exit status {status}")
            shows, column = screen(shown)
            check(name, LINE.search(shown) and shows[-1].strip() == "" and column == 0,
                  f"the terminal shows {shows!r}, cursor at {column}, at the end")
            with open("report") as f:
                check(name, f.read() == "an earlier report\n", "the old report changed")
            left = [n for n in os.listdir(".") if n.startswith(".natjoin-")]
            check(name, not left, f"left behind: {left}")

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
