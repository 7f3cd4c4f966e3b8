#!/usr/bin/env bash
# Report paths that could lose data, each as a user would type it: the
# input given as its own report (refused, the input intact), a report path
# that names one of the run's own descriptors (written where that
# descriptor stands, neither emptied nor replaced), and --help or
# --version into an output that fails.
#   bash report_paths_test.sh /path/to/natjoin
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$(dirname "$0")/../data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
natjoin() { "$bin" "$@"; }
passed=0 failed=0

same() {
  printf "natjoin: input file '%s' and report file '%s' are the same file: the report would overwrite the input" "$1" "$2"
}

# Each case: name | command | exit status | standard error | a file | what
# it must hold afterwards (a command whose output it is). Before each case
# t.txt and w.txt hold the worked example, link is a symbolic link to
# t.txt, hard a second name of it, and log holds one line.
while IFS='|' read -r name command want_status want_err file want; do
  eval "want_err=$want_err"
  rm -f t.txt w.txt link hard log out
  cp "$data/worked.in" t.txt && cp t.txt w.txt && ln -s t.txt link && ln t.txt hard
  echo earlier > log
  eval "$command" 2> err; status=$?
  problem=
  if [ "$status" != "$want_status" ]; then
    problem="exit status $status, expected $want_status"
  elif [ "$(cat err)" != "$want_err" ]; then
    problem="standard error is '$(cat err)', expected '$want_err'"
  elif ! cmp -s "$file" <(eval "$want"); then
    problem="$file holds '$(cat "$file")'"
  fi
  if [ -n "$problem" ]; then
    failed=$((failed + 1)); echo "FAIL $name: $problem"
  else
    passed=$((passed + 1))
  fi
done <<'CASES'
the input as its report|natjoin t.txt t.txt|2|"$(same t.txt t.txt)"|t.txt|cat w.txt
through a symbolic link|natjoin t.txt link|2|"$(same t.txt link)"|t.txt|cat w.txt
through a hard link|natjoin hard t.txt|2|"$(same hard t.txt)"|t.txt|cat w.txt
by another path|natjoin ./t.txt "$PWD/t.txt"|2|"$(same ./t.txt "$work/t.txt")"|t.txt|cat w.txt
standard input as the report|natjoin - t.txt < t.txt|2|"$(same '(standard input)' t.txt)"|t.txt|cat w.txt
standard output into the input|natjoin t.txt - >> t.txt|2|"$(same t.txt '(standard output)')"|t.txt|cat w.txt
another file is no trouble|natjoin t.txt out|0|""|out|cat "$data/worked.report"
/dev/stdout inside a group|(echo h; natjoin w.txt /dev/stdout; echo f) > out|0|""|out|echo h; cat "$data/worked.report"; echo f
/dev/stdout appended to|natjoin w.txt /dev/stdout >> log|0|""|log|echo earlier; cat "$data/worked.report"
/dev/fd/3 appended to|natjoin w.txt /dev/fd/3 3>> log|0|""|log|echo earlier; cat "$data/worked.report"
/proc/self/fd/1 after a line|(echo h; natjoin w.txt /proc/self/fd/1) > out|0|""|out|echo h; cat "$data/worked.report"
/dev/stderr inside a group|(echo h >&2; natjoin w.txt /dev/stderr) 2> out|0|""|out|echo h; cat "$data/worked.report"
the CSV into /dev/stdout after a line|(echo h; natjoin --csv w.txt /dev/stdout) > out|0|""|out|printf 'h\na,b,c\n1,alpha,10\n2,beta,20\n2,beta,21\n'
--help into a full disk|natjoin --help > /dev/full|1|"natjoin: write error: No space left on device"|w.txt|cat t.txt
--version into a closed output|natjoin --version >&-|1|"natjoin: write error: Bad file descriptor"|w.txt|cat t.txt
--count into a full disk|natjoin --count w.txt > /dev/full|2|"natjoin: write error: No space left on device"|w.txt|cat t.txt
CASES

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
