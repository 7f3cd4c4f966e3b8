#!/usr/bin/env python3
"""Runs one command once and prints its wall seconds and peak resident set
size in KiB: "SECONDS KIB".

Usage: timeit.py [--cwd DIR] [--stdout FILE] -- COMMAND [ARG...]

The command runs under /usr/bin/time, which reports its peak memory (%M):
the peak of a child forked from this Python process would count the copy of
Python that it starts as. The clock runs from just before the fork to the
exit of /usr/bin/time, so it holds the start of that small program, about
a millisecond, alike for every command measured. --stdout sends the command's standard
output to FILE, created or emptied, as a shell's "> FILE" would. Exits with
status 1, printing nothing on standard output, when the command fails.
"""

import os
import sys
import tempfile
import time


def main(argv):
    cwd = stdout = None
    while argv and argv[0] != "--":
        option, value, argv = argv[0], argv[1], argv[2:]
        if option == "--cwd":
            cwd = value
        elif option == "--stdout":
            stdout = value
        else:
            sys.exit(f"timeit: unknown option {option}")
    command = argv[1:]
    if not command:
        sys.exit(__doc__)
    if stdout is not None and cwd is not None:
        stdout = os.path.join(cwd, stdout)

    memory = tempfile.NamedTemporaryFile(prefix="timeit.", suffix=".rss")
    command = ["/usr/bin/time", "-f", "%M", "-o", memory.name, "--"] + command
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            if cwd is not None:
                os.chdir(cwd)
            if stdout is not None:
                fd = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
                os.dup2(fd, 1)
                os.close(fd)
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        print(f"timeit: {' '.join(command[6:])} exited with status {code}",
              file=sys.stderr)
        return 1
    with open(memory.name) as f:
        kib = int(f.read().split()[-1])
    print(f"{seconds:.6f} {kib}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
