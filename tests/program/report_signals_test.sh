#!/usr/bin/env bash
# When a run has succeeded, and which report paths it refuses, through the
# built program: a signal that arrives once the report has replaced the old
# one no longer fails the run, and a report path that names one of the
# run's own descriptors is written only when that descriptor is open for
# writing. (What the faults of single calls do to both: tests/fault_sweep.py.)
#   bash report_signals_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"

# --- SIGTERM sent the moment the new report has replaced the old one, while
# the old report's blocks are freed (the close of its descriptor takes tens
# of milliseconds for 100 MB): the run has succeeded, exit 0, the new report
# in place. A few runs, each watched from one process that sends the signal
# as soon as the report's name leads to another file.
python3 - <<'PY'
with open("in.txt", "w") as f:
    f.write("T\n\nA(a int)\n")
    f.writelines("%d\n" % (1000000 + i) for i in range(10000))
    f.write("\nB(b int)\n")
    f.writelines("%d\n" % (1000000 + i) for i in range(600))
with open("old.txt", "w") as f:
    f.write("OLD REPORT\n" * 9000000)
PY
"$natjoin" in.txt expected.txt
python3 - "$natjoin" <<'PY' > signalled
import os, shutil, signal, subprocess, sys
for attempt in range(3):
    shutil.copyfile("old.txt", "r.txt")
    old = os.stat("r.txt").st_ino
    run = subprocess.Popen(["env", "--default-signal=TERM", sys.argv[1], "in.txt", "r.txt"],
                           stderr=subprocess.DEVNULL)
    sent = False
    while run.poll() is None:
        try:
            if os.stat("r.txt").st_ino != old:
                run.send_signal(signal.SIGTERM)
                sent = True
                break
        except FileNotFoundError:
            pass
    status = run.wait()
    same = open("r.txt", "rb").read() == open("expected.txt", "rb").read()
    print("run %d: exit %d, %s, %s" % (attempt, status, "signalled" if sent else "not signalled",
                                       "the new report" if same else "another report"))
PY
if grep -qv 'exit 0, .*, the new report$' signalled; then
  fail "SIGTERM after the rename" "$(tr '\n' ';' < signalled)"
elif ! grep -q ' signalled' signalled; then
  skip "SIGTERM after the rename" "every run ended before its rename was seen"
else pass; fi
rm -f old.txt r.txt

# --- a report path that names one of the run's own descriptors. Each case:
# name | command | exit status | standard error | a file | what it must
# hold afterwards (a command whose output it is). Before each case read.txt
# holds a line.
cp "$data/worked.in" w.txt
# A report of 1 MB, more than any pipe holds.
python3 -c "
print('T'); print(); print('R(a int, b char(100))')
for i in range(10000): print(\"%d,'%s'\" % (i, 'x' * 90))" > big.txt
bad() { printf "natjoin: cannot write report file '%s': Bad file descriptor" "$1"; }
while IFS='|' read -r name command want_status want_err file want; do
  eval "want_err=$want_err"
  echo kept > read.txt
  rm -f out
  eval "$command" 2> err; status=$?
  if [ "$status" != "$want_status" ]; then
    fail "$name" "exit status $status, expected $want_status; stderr '$(cat err)'"
  elif [ "$(cat err)" != "$want_err" ]; then
    fail "$name" "standard error is '$(cat err)', expected '$want_err'"
  elif ! cmp -s "$file" <(eval "$want"); then
    fail "$name" "$file holds '$(head -c 200 "$file")'"
  else pass; fi
done <<'CASES'
/dev/stdin as a pipe's end|"$natjoin" w.txt /dev/stdin > out < <(:)|2|"$(bad /dev/stdin)"|out|true
/dev/stdin as a large report into a pipe|timeout 20 "$natjoin" big.txt /dev/stdin > out < <(:)|2|"$(bad /dev/stdin)"|out|true
/dev/stdin read from a file|"$natjoin" w.txt /dev/stdin < read.txt|2|"$(bad /dev/stdin)"|read.txt|echo kept
/dev/fd/3 read from a file|"$natjoin" w.txt /dev/fd/3 3< read.txt|2|"$(bad /dev/fd/3)"|read.txt|echo kept
/dev/fd/3 closed|"$natjoin" w.txt /dev/fd/3 3>&-|2|"$(bad /dev/fd/3)"|read.txt|echo kept
/proc/self/fd/7 closed|"$natjoin" w.txt /proc/self/fd/7 7>&-|2|"$(bad /proc/self/fd/7)"|read.txt|echo kept
/dev/stdout closed|"$natjoin" w.txt /dev/stdout >&-|2|"$(bad /dev/stdout)"|read.txt|echo kept
a number past every descriptor|"$natjoin" w.txt /dev/fd/99999999999|2|"$(bad /dev/fd/99999999999)"|read.txt|echo kept
/dev/stdin open for reading and writing|"$natjoin" w.txt /dev/stdin <> out|0|""|out|cat "$data/worked.report"
CASES

finish
