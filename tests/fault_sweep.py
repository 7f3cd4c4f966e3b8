"""Every failure point of a run, through a natjoin built with NATJOIN_FAULTS.

One at a time, on a few fixtures, on an input large enough for a block
mapped of its own, and in each form of the run (--csv, --result-only,
--count, --strict, the input given as its own report, /dev/stdout between
two lines of the shell's): each allocation fails, each system call fails
with EIO, ENOSPC, EINTR, EAGAIN and EBUSY, each write is cut to half, and
SIGTERM arrives before each call. Then, on one small input, every pair of
faults whose first changes the run's course (a failed allocation, EIO,
EBUSY, SIGTERM) and whose second (EIO, EINTR, SIGTERM, or a later failed
allocation) falls on a call that the run still reaches; other pairs are
what the first fault alone gives. And three failures in a row from each
call on. The small input is swept once with unnamed new files and once
with named ones (as where the file system has no unnamed files).

Each run ends in one of three ways. With the outcome of the run without
faults: its exit status, its standard output and error, and its report.
By SIGTERM, when one was sent, with the old report byte for byte. Or, for
a failed allocation, EIO, ENOSPC or EBUSY only, with one error line that
names the failure's reason, exit 2, and the old report byte for byte.
Either way the folder holds what it held and the report, and nothing else,
unless the error line names the new file that could not be removed. The
input is never changed, and the lines written before and after a report on
/dev/stdout are kept.

A rename refused as busy (as over a mount point) has the new report copied
into the old one in place; every call after it fails in turn as well, and
EINVAL besides, as a refused sendfile, which falls back to read and write.
A failure in place may leave the report incomplete, but never the new file.

    python3 fault_sweep.py /path/to/natjoin [CASE...]

Given CASEs (parts of the names that it prints), only the cases so named
are swept.

NATJOIN_SWEEP_JOBS sets how many runs are made at once (default: the
processors, at most 4).
"""
import multiprocessing
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

NATJOIN = os.path.abspath(sys.argv[1]) if __name__ == "__main__" else None
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
OLD = b"an earlier report\n"
BEFORE, AFTER = b"h\n", b"f\n"  # the shell's lines around /dev/stdout
# What each errno that may end a run says.
REASONS = {"EIO": "Input/output error", "ENOSPC": "No space left on device",
           "EBUSY": "Device or resource busy", "EINVAL": "Invalid argument"}
SINGLE_FORMS = ["io:%d:EIO", "io:%d:ENOSPC", "io:%d:EINTR", "io:%d:EAGAIN",
                "short:%d", "signal:%d:SIGTERM"]
# What may follow a first fault that changes the run's course.
PAIR_SECONDS = ["io:%d:EIO", "io:%d:EINTR", "signal:%d:SIGTERM"]
COUNTS = re.compile(rb"natjoin: faults: (\d+) allocations, (\d+) calls\n\Z")
LEFT = re.compile(rb"cannot remove its new file '[^']*/(\.natjoin-[^'/]+)'")


class Case:
    """One run of natjoin: its arguments ("in" is the input, "report" the
    report), and what it gives without faults."""

    def __init__(self, name, given, arguments, own_output=False):
        self.name, self.given, self.arguments = name, given, arguments
        self.own_output = own_output  # the report goes to /dev/stdout
        self.expected = None

    def run(self, folder, fault):
        """Runs natjoin in a fresh folder; returns what happened. The input
        is a second name of a copy made once (a large input is costly to
        write), unless the input is its own report."""
        shutil.rmtree(folder, ignore_errors=True)
        os.mkdir(folder)
        given = os.path.join(folder, "in")
        linked = self.arguments.count("in") == 1
        if linked:
            copy = "%s.%s.in" % (folder, re.sub(r"\W", "_", self.name))
            if not os.path.exists(copy):
                write(copy, self.given)
            os.link(copy, given)
            before = os.stat(given)
        else:
            write(given, self.given)
        write(os.path.join(folder, "report"), OLD)
        old = os.stat(os.path.join(folder, "report")).st_ino
        env = dict(os.environ, NATJOIN_FAIL=fault)
        if self.own_output:
            with open(os.path.join(folder, "out"), "wb") as out:
                out.write(BEFORE)
                out.flush()
                run = subprocess.run([NATJOIN] + self.arguments, cwd=folder, env=env,
                                     stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.PIPE)
                out.write(AFTER)
            stdout = read(os.path.join(folder, "out"))
        else:
            run = subprocess.run([NATJOIN] + self.arguments, cwd=folder, env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            stdout = run.stdout
        report = os.path.join(folder, "report")
        stderr = run.stderr
        found = COUNTS.search(stderr) if "count" in fault.split(",") else None
        if found:
            stderr = stderr[:found.start()]
        if linked:
            after = os.stat(given)
            kept = (after.st_ino, after.st_size, after.st_mtime_ns) == \
                (before.st_ino, before.st_size, before.st_mtime_ns)
        else:
            kept = read(given) == self.given
        return Outcome(run.returncode, stdout, stderr, found, read(report),
                       os.stat(report).st_ino == old, kept, sorted(os.listdir(folder)))


class Outcome:
    def __init__(self, status, stdout, stderr, counts, report, in_place, input_kept, listing):
        self.status, self.stdout, self.stderr = status, stdout, stderr
        # The allocations and calls of a run under "count".
        self.counts = (int(counts.group(1)), int(counts.group(2))) if counts else (0, 0)
        self.report, self.in_place, self.input_kept, self.listing = \
            report, in_place, input_kept, listing

    def same(self, other):
        return (self.status, self.stdout, self.stderr, self.report) == \
               (other.status, other.stdout, other.stderr, other.report)


def reason(item):
    """The end of the error line that a fault may cause; None for none."""
    if item.startswith("alloc:"):
        return "out of memory"
    if item.startswith("io:"):
        return REASONS.get(item.split(":")[2])
    return None


def judge(case, fault, got):
    """The problem with the outcome got of case under fault; None for none."""
    items = fault.split(",")
    listing = sorted(["in", "report"] + (["out"] if case.own_output else []))
    left = LEFT.search(got.stderr)
    if left and left.group(1).decode() in got.listing:
        listing = sorted(listing + [left.group(1).decode()])
    if got.listing != listing:
        return "the folder holds %s" % got.listing
    if not got.input_kept:
        return "the input changed"
    # The copy in place of a rename refused as busy may be cut short.
    copied = got.in_place and got.report != OLD and any(i.endswith(":EBUSY") for i in items)
    if case.own_output and not (got.stdout.startswith(BEFORE) and got.stdout.endswith(AFTER)):
        return "the lines around the report are lost"
    if got.same(case.expected):
        return None
    if got.status == -signal.SIGTERM and "signal:" in fault:
        return None if got.report == OLD or copied else "the old report changed"
    reasons = [r for r in map(reason, items) if r is not None]
    if got.status != 2 or not reasons:
        return "exit status %d" % got.status
    errors = [line for line in got.stderr.splitlines()
              if not line.startswith(b"natjoin: warning: ")]
    if len(errors) != 1 or not errors[0].startswith(b"natjoin: ") or \
            not any(errors[0].endswith(r.encode()) for r in reasons):
        return "not one error line for %s" % " or ".join(reasons)
    if got.report != OLD and not copied:
        return "the old report changed"
    return None


# Each worker's own folder, and the cases, which the workers inherit.
CASES = []
FOLDER = None


def start_worker(work):
    global FOLDER
    FOLDER = os.path.join(work, "worker-%d" % os.getpid())


def run_one(task):
    """Runs case number index under fault: (index, fault, outcome)."""
    index, fault = task
    return index, fault, CASES[index].run(FOLDER, fault)


def single_faults(allocations, calls, prefix):
    for n in range(1, allocations + 1):
        yield prefix + "alloc:%d" % n
    for n in range(1, calls + 1):
        for form in SINGLE_FORMS + ["io:%d:EBUSY"]:
            yield prefix + form % n


def number(item):
    return int(item.split(":")[1])


def pair_faults(fault, got, calls):
    """Every second fault after fault, whose run is got, that its run still
    reaches: a later call, or for an allocation any call and a later
    allocation. A run that a signal ended made at most a few more calls (a
    stretch with signals held, and the handler's), of the calls in all."""
    first = fault.split(",")[-1]
    if not re.fullmatch(r"alloc:\d+|io:\d+:(EIO|EBUSY)|signal:\d+:SIGTERM", first):
        return
    allocations, made = got.counts
    if first.startswith("alloc:"):
        after = 0
        for b in range(number(first) + 1, allocations + 1):
            yield fault + ",alloc:%d" % b
    else:
        after = number(first)
        if got.status == -signal.SIGTERM:
            made = min(after + 6, calls)
    for m in range(after + 1, made + 1):
        for form in PAIR_SECONDS:
            yield fault + "," + form % m


def removal_faults(calls, prefix):
    """A failure, then the two removals of the new file's name that follow."""
    for n in range(1, calls + 1):
        yield prefix + ",".join("io:%d:EIO" % (n + k) for k in range(3))


def fixture(name):
    return read(os.path.join(DATA, name + ".in"))


def write(path, content):
    with open(path, "wb") as f:
        f.write(content)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_cases(work):
    """The cases: name, input, arguments; and which sweeps each gets."""
    # 9 MB, most of them empty lines: the input's block is mapped of its own.
    large = (b"L\n\nL(a int, b char(100))\n" +
             b"".join(b"%d,'%s'\n" % (i, b"t" * 95) for i in range(10000)) +
             b"\n" * 8500000)
    tiny = b"T\n\nR(a int)\n1\n2\n"
    plain = ["in", "report"]
    cases = [(Case(name, fixture(name), plain), {"copy"}) for name in
             ["worked", "chain_three_tables", "emp_single_table", "many_rows"]]
    cases += [
        (Case("large", large, plain), {"copy"}),
        (Case("worked --csv", fixture("worked"), ["--csv"] + plain), set()),
        (Case("worked --result-only", fixture("worked"), ["--result-only"] + plain), set()),
        (Case("worked --count", fixture("worked"), ["--count", "in"]), set()),
        (Case("emp_single_table --strict", fixture("emp_single_table"), ["--strict"] + plain),
         set()),
        (Case("the input as its report", fixture("worked"), ["in", "in"]), set()),
        (Case("/dev/stdout between lines", fixture("worked"), ["in", "/dev/stdout"],
              own_output=True), set()),
        (Case("tiny", tiny, plain), {"pairs", "named"}),
    ]
    return cases


def main():
    started = time.monotonic()
    jobs = int(os.environ.get("NATJOIN_SWEEP_JOBS", min(os.cpu_count() or 1, 4)))
    failures, runs = [], 0
    with tempfile.TemporaryDirectory() as work:
        chosen = [(case, sweeps) for case, sweeps in make_cases(work)
                  if len(sys.argv) < 3 or any(part in case.name for part in sys.argv[2:])]
        CASES.extend(case for case, _ in chosen)
        # The fork start method hands the workers the cases as they are now.
        context = multiprocessing.get_context("fork")
        with context.Pool(jobs, start_worker, (work,)) as pool:
            def sweep(tasks, keep=lambda index, fault, got: False):
                """Runs and judges each task; returns the outcomes that keep
                asks for, as (index, fault, outcome)."""
                nonlocal runs
                kept = []
                for index, fault, got in pool.imap_unordered(run_one, tasks, chunksize=16):
                    runs += 1
                    case = CASES[index]
                    problem = judge(case, fault, got) if case.expected else None
                    if problem:
                        shown = re.sub(r",?count$", "", fault) or "count"
                        failures.append("%s %s: %s (stderr %r)"
                                        % (case.name, shown, problem, got.stderr))
                    if keep(index, fault, got):
                        kept.append((index, fault, got))
                return kept

            def everything(*_):
                return True

            # Without faults; then counted, in each naming of the new file
            # that the case is swept in.
            for index, _, got in sweep([(i, "") for i in range(len(CASES))], everything):
                CASES[index].expected = got
            variants = [(index, variant) for index, (_, sweeps) in enumerate(chosen)
                        for variant in ["", "named,"] if not variant or "named" in sweeps]
            found = {(index, fault[:-len("count")]): got.counts for index, fault, got in
                     sweep([(i, v + "count") for i, v in variants], everything)}
            # Each fault alone, counted, so that the pairs and the copies in
            # place know what the run still reached.
            tasks = []
            for index, variant in variants:
                allocations, calls = found[(index, variant)]
                if calls == 0:
                    failures.append("%s: no counts" % CASES[index].name)
                tasks += [(index, fault + ",count")
                          for fault in single_faults(allocations, calls, variant)]
                if "pairs" in chosen[index][1]:
                    tasks += [(index, f) for f in removal_faults(calls, variant)]

            def followed(index, fault, got):
                sweeps = chosen[index][1]
                return "pairs" in sweeps or ("copy" in sweeps and fault.endswith(":EBUSY,count")
                                             and got.status == 0 and got.in_place)
            later = []
            for index, fault, got in sweep(tasks, followed):
                fault = fault[:-len(",count")]
                calls = found[(index, "named," if fault.startswith("named,") else "")][1]
                if "pairs" in chosen[index][1]:
                    later += [(index, f) for f in pair_faults(fault, got, calls)]
                else:
                    # A complete report copied in place: its copy failed in turn.
                    later += [(index, fault + "," + form % n)
                              for n in range(number(fault) + 1, got.counts[1] + 1)
                              for form in SINGLE_FORMS + ["io:%d:EINVAL"]]
            sweep(later)
        for index, variant in variants:
            allocations, calls = found[(index, variant)]
            print("%s%s: %d allocations, %d calls"
                  % (CASES[index].name, ", named" if variant else "", allocations, calls))
    for failure in failures:
        print("FAIL", failure)
    print("%d runs on %d workers in %.0f s, %d failed"
          % (runs, jobs, time.monotonic() - started, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
