"""Every failure point of a run, one at a time, through a natjoin built with
NATJOIN_FAULTS: each allocation fails, each system call fails with EIO,
ENOSPC, EINTR and EAGAIN, each write is cut to half, on a few fixtures and
on an input large enough for a block mapped of its own. Each run ends either
with the exact report (and the fixture's warnings), exit 0, or, for a failed
allocation, EIO or ENOSPC only, with one error line that names the failure's
reason, exit 2, and the old report byte for byte. Either way the folder
holds the input and the report and nothing else.

A rename refused as busy (as over a mount point) has the new report copied
into the old one in place; every call after it fails in turn as well, and
EINVAL besides, as a refused sendfile, which falls back to read and write.
A failure in place may leave the report incomplete, but never the new file.

    python3 fault_sweep.py /path/to/natjoin
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

NATJOIN = os.path.abspath(sys.argv[1])
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
FIXTURES = ["worked", "chain_three_tables", "emp_single_table", "many_rows"]
OLD = b"an earlier report\n"
# Each fault, with the end of the error line it may cause; None where it
# must never cause one.
CALL_FAULTS = [("io:%d:EIO", "Input/output error"),
               ("io:%d:ENOSPC", "No space left on device"),
               ("io:%d:EINTR", None), ("io:%d:EAGAIN", None),
               ("short:%d", None)]
COUNTS = re.compile(rb"natjoin: faults: (\d+) allocations, (\d+) calls\n\Z")


class Sweep:
    def __init__(self, folder, name, given, report, warnings):
        self.folder, self.name = folder, name
        self.given, self.report, self.warnings = given, report, warnings
        self.failures = []
        self.copies = 0  # busy renames whose report was copied in place

    def run(self, fault):
        """Runs natjoin on a fresh folder; returns its status and stderr.
        self.in_place tells whether the report kept its file."""
        shutil.rmtree(self.folder, ignore_errors=True)
        os.mkdir(self.folder)
        for file, content in (("in", self.given), ("report", OLD)):
            with open(os.path.join(self.folder, file), "wb") as f:
                f.write(content)
        old = os.stat(os.path.join(self.folder, "report")).st_ino
        run = subprocess.run([NATJOIN, "in", "report"], cwd=self.folder,
                             env=dict(os.environ, NATJOIN_FAIL=fault),
                             stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
        report = os.path.join(self.folder, "report")
        self.in_place = os.path.exists(report) and os.stat(report).st_ino == old
        return run.returncode, run.stderr

    def judge(self, fault, status, err, reason, keeps_old=True):
        def fail(what):
            self.failures.append("%s %s: %s (stderr %r)" % (self.name, fault, what, err))
        listing = sorted(os.listdir(self.folder))
        if listing != ["in", "report"]:
            fail("the folder holds %s" % listing)
            return
        report = read(os.path.join(self.folder, "report"))
        if status == 0:
            if report != self.report:
                fail("exit status 0 without the exact report")
            elif err != self.warnings:
                fail("other messages than the warnings")
        elif status != 2 or reason is None:
            fail("exit status %d" % status)
        else:
            errors = [line for line in err.splitlines()
                      if not line.startswith(b"natjoin: warning: ")]
            if len(errors) != 1 or not errors[0].startswith(b"natjoin: ") \
                    or not errors[0].endswith(reason.encode()):
                fail("not one error line for '%s'" % reason)
            elif keeps_old and report != OLD:
                fail("the old report changed")

    def sweep(self):
        """Returns the number of allocations and calls of the run."""
        status, err = self.run("count")
        found = COUNTS.search(err)
        if not found:
            self.failures.append("%s count: the last line of %r" % (self.name, err))
            return 0, 0
        allocations, calls = int(found.group(1)), int(found.group(2))
        self.judge("count", status, err[:found.start()], None)
        for n in range(1, allocations + 1):
            fault = "alloc:%d" % n
            self.judge(fault, *self.run(fault), "out of memory")
        for n in range(1, calls + 1):
            for form, reason in CALL_FAULTS:
                self.judge(form % n, *self.run(form % n), reason)
        for n in range(1, calls + 1):
            busy = "io:%d:EBUSY" % n
            status, err = self.run(busy)
            self.judge(busy, status, err, "Device or resource busy")
            if status == 0 and self.in_place:
                self.copies += 1
                self.sweep_copy(busy, calls)
        return allocations, calls

    def sweep_copy(self, busy, calls):
        """Every call after a rename refused as busy, failed in turn."""
        status, err = self.run(busy + ",count")
        found = COUNTS.search(err)
        copied = int(found.group(2)) if found else calls
        forms = CALL_FAULTS + [("io:%d:EINVAL", "Invalid argument")]
        for n in range(int(busy.split(":")[1]) + 1, copied + 1):
            for form, reason in forms:
                fault = busy + "," + form % n
                self.judge(fault, *self.run(fault), reason, keeps_old=False)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def cases(work):
    """Each case: name, input, report, warnings as a run names them."""
    for name in FIXTURES:
        stderr = os.path.join(DATA, name + ".stderr")
        warnings = read(stderr) if os.path.exists(stderr) else b""
        yield (name, read(os.path.join(DATA, name + ".in")),
               read(os.path.join(DATA, name + ".report")),
               warnings.replace(name.encode() + b".in:", b"in:"))
    # 9 MB, most of them empty lines: the input's block is mapped of its own.
    large = (b"L\n\nL(a int, b char(100))\n" +
             b"".join(b"%d,'%s'\n" % (i, b"t" * 95) for i in range(10000)) +
             b"\n" * 8500000)
    path = os.path.join(work, "large.in")
    with open(path, "wb") as f:
        f.write(large)
    made = subprocess.run([NATJOIN, path, os.path.join(work, "large.report")],
                          stderr=subprocess.PIPE, check=True)
    yield "large", large, read(os.path.join(work, "large.report")), made.stderr


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, given, report, warnings in cases(work):
            sweep = Sweep(os.path.join(work, "folder"), name, given, report, warnings)
            allocations, calls = sweep.sweep()
            print("%s: %d allocations, %d calls, %d copied in place, %d failures"
                  % (name, allocations, calls, sweep.copies, len(sweep.failures)))
            failures += sweep.failures
    for failure in failures:
        print("FAIL", failure)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
