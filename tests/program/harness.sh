# The harness that every tests/program/*_test.sh sources, with the path of
# the built natjoin:
#   . "$(dirname "$0")/harness.sh" "$1"
# It sets natjoin (that path, absolute), root (the source tree) and data
# (its tests/data), makes a fresh folder work, the current folder from then
# on, removed with all it holds when the script exits, and gives the checks
# a common way to count and say what they find. A script ends with finish.
set -u
natjoin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
data=$root/tests/data
work=$(mktemp -d)
cleanup=
trap 'eval "$cleanup"; chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0

# at_exit COMMAND: runs COMMAND when the script exits, before the work
# folder is removed (an unmount, say).
at_exit() { cleanup="$1; $cleanup"; }

pass() { passed=$((passed + 1)); }
# fail NAME PROBLEM
fail() { failed=$((failed + 1)); echo "FAIL $1: $2"; }
# skip NAME REASON
skip() { echo "skipped $1: $2"; }
# verdict NAME PROBLEM: passes NAME when PROBLEM is empty, fails it otherwise.
verdict() { if [ -z "$2" ]; then pass; else fail "$1" "$2"; fi; }

# finish: prints the counts; its status is the script's, 0 when nothing
# failed.
finish() { echo "$passed passed, $failed failed"; [ "$failed" = 0 ]; }

# run ARGS...: runs natjoin, leaving its status in $status and its standard
# output and error in the files out and err.
run() { "$natjoin" "$@" > out 2> err; status=$?; }

# sanitized: whether natjoin was built with a sanitizer.
sanitized() { ldd "$natjoin" 2> /dev/null | grep -q 'lib[at]san'; }

# measure_memory: says whether measured_run can measure memory here, and
# why not when it cannot. measured_run ARGS...: run, with peak_kib set to
# the peak resident size in KiB, or empty when memory is not measured.
measuring=0
measure_memory() {
  if ! [ -x /usr/bin/time ]; then
    echo "memory not measured: /usr/bin/time is missing"
  elif sanitized; then
    echo "memory not measured: the sanitizers' shadow memory would dominate"
  else measuring=1; fi
}
measured_run() {
  peak_kib=
  if [ "$measuring" = 0 ]; then run "$@"; return; fi
  /usr/bin/time -o rss -f %M "$natjoin" "$@" > out 2> err; status=$?
  peak_kib=$(tail -n 1 rss)
}

# leftovers FOLDER: the new files left in FOLDER, if any.
leftovers() { (cd "$1" && compgen -G '.natjoin-*'); }
