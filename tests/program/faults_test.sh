#!/usr/bin/env bash
# What natjoin does when its files misbehave or its input is wrong, through
# the built program: the exit status, the one line on standard error, and
# what became of the report file.
#   bash faults_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"

# run_unprivileged ARGS...: the same, as a user whom file permissions bind:
# root runs natjoin as nobody (the work folder is open to all for that).
# Returns 1, running nothing, when root has no setpriv.
run_unprivileged() {
  if [ "$(id -u)" != 0 ]; then run "$@"; return 0; fi
  command -v setpriv > /dev/null || return 1
  chmod 777 "$work"
  setpriv --reuid=65534 --regid=65534 --clear-groups -- "$natjoin" "$@" > out 2> err
  status=$?
}

# expect NAME STATUS STDERR_LINE: checks the last run.
expect() {
  local name=$1 want_status=$2 want_err=$3
  if [ "$status" != "$want_status" ]; then
    fail "$name" "exit status $status, expected $want_status"; return 1
  fi
  if [ "$(cat err)" != "$want_err" ] || [ "$(wc -l < err)" != 1 ]; then
    fail "$name" "standard error is '$(cat err)', expected the one line '$want_err'"
    return 1
  fi
  if [ -s out ]; then fail "$name" "wrote to standard output"; return 1; fi
  return 0
}

cp "$data/worked.in" in.txt
printf 'an earlier report\n' > before

# --- the input cannot be read: no report file is made
mkdir folder
cp in.txt unreadable.in && chmod 000 unreadable.in
for case in "missing.in:No such file or directory" \
            "folder:Is a directory" \
            "unreadable.in:Permission denied"; do
  input=${case%%:*} reason=${case#*:}
  rm -f report
  if ! run_unprivileged "$input" report; then
    skip "input $input" "running as root without setpriv, which reads any file"; continue
  fi
  expect "input $input" 2 "natjoin: cannot read input file '$input': $reason" &&
    if [ -e report ]; then fail "input $input" "a report was created"; else pass; fi
done

# --- the report cannot be written (a read-only report is not replaced
# either, though its folder would take a new file)
cp before readonly && chmod 444 readonly
for case in "folder:Is a directory" \
            "no/such/folder/report:No such file or directory" \
            "readonly:Permission denied" \
            "/dev/full:No space left on device"; do
  report=${case%%:*} reason=${case#*:}
  if ! run_unprivileged in.txt "$report"; then
    skip "report $report" "running as root without setpriv, which writes any file"; continue
  fi
  expect "report $report" 2 "natjoin: cannot write report file '$report': $reason" || continue
  if [ "$report" = readonly ] && ! cmp -s readonly before; then
    fail "report $report" "the read-only file changed"; continue
  fi
  pass
done

# A write that fails part-way (here at the file-size limit, which natjoin
# meets as an error rather than as SIGXFSZ) is reported; the old report
# stands byte for byte and nothing else is left beside it. The input's
# warning comes first, before anything is written.
mkdir limited && cp before limited/report
( ulimit -f 1; "$natjoin" "$data/many_rows.in" limited/report > out 2> err ); status=$?
if [ "$(head -n 1 err | cut -d: -f1-4)" != "natjoin: warning: $data/many_rows.in:10004" ]; then
  fail "report over the size limit" "the warning is not the first line: $(head -n 1 err)"
fi
tail -n +2 err > err.left && mv err.left err
if expect "report over the size limit" 2 \
     "natjoin: cannot write report file 'limited/report': File too large"; then
  if ! cmp -s limited/report before; then
    fail "report over the size limit" "the old report changed"
  elif [ "$(ls -A limited)" != report ]; then
    fail "report over the size limit" "the folder holds $(ls -A limited | tr '\n' ' ')"
  else pass; fi
fi

# --- a report path that is a symbolic link: followed
cp before target && ln -s target link
run in.txt link
if [ "$status" != 0 ] || ! [ -L link ] || ! cmp -s target "$data/worked.report"; then
  fail "report through a symbolic link" "exit status $status; the link's target must hold the report"
else pass; fi

# --- input errors leave an existing report exactly as it was
# Each case: name, input (printf format), the message after "natjoin: bad.in".
while IFS='|' read -r name input message; do
  printf "$input" > bad.in
  cp before report
  run bad.in report
  expect "$name" 2 "natjoin: bad.in$message" || continue
  if cmp -s report before; then pass; else fail "$name" "the existing report changed"; fi
done <<'CASES'
too many values|R * S\n\nR(a int, b int)\n1,2\n1,2,3\n|:5: 3 values for table 'R' with 2 columns, declared at line 3
int out of range|R\n\nR(a int)\n2147483648\n|:4: integer out of range in column 'a' of table 'R': '2147483648' is not within -2147483648 to 2147483647
kinds that differ|R * S\n\nR(a int, b int)\n1,2\n\nS(b char(5), c int)\n'x',3\n|:6: column 'b' is char in table 'S' but int in table 'R' (line 3)
short row in a join|R * S\n\nR(a int, b int)\n1\n\nS(b int)\n2\n|:4: too few values for table 'R' with 2 columns, declared at line 3; a table that is joined needs a value in every column
no table|just a command line\n\n\n|: no table found
CASES

# --- memory runs out: reported, the report untouched. An input larger than
# the address space left to the program cannot even be read.
if sanitized; then
  skip "out of memory" "the sanitizers need more address space than the limit leaves"
else
  { printf "big\n\nR(a char(1))\n'"; head -c 80000000 /dev/zero | tr '\0' x; printf "'\n"; } > big.in
  cp before report
  ( ulimit -v 60000; "$natjoin" big.in report > out 2> err ); status=$?
  expect "out of memory" 2 "natjoin: out of memory" &&
    if cmp -s report before; then pass; else fail "out of memory" "the existing report changed"; fi
fi

# --- an input that is a pipe is read like a file
run <(cat in.txt) report
if [ "$status" != 0 ] || ! cmp -s report "$data/worked.report"; then
  fail "input from a pipe" "exit status $status; the report must be the file's"
else pass; fi

# --- a standard error whose reader has gone loses the messages but never
# changes how the run ends: a finished run with a warning, an input error
printf 'R\n\nR(a)\n' > warns.in
printf 'R\n\nR(a int)\n1,2\n' > bad.in
for case in "warns.in:0" "bad.in:2"; do
  input=${case%:*} want_status=${case#*:}
  rm -f report
  python3 -c '
import os, subprocess, sys
read, write = os.pipe()
os.close(read)
code = subprocess.call(["env", "--default-signal=PIPE"] + sys.argv[1:], stderr=write)
sys.exit(128 - code if code < 0 else code)
' "$natjoin" "$input" report; status=$?
  if [ "$status" != "$want_status" ]; then
    fail "standard error closed, $input" "exit status $status, expected $want_status"
  elif [ "$want_status" = 0 ] && ! [ -s report ]; then
    fail "standard error closed, $input" "no report"
  else pass; fi
done

finish
