#!/usr/bin/env bash
# How the report reaches its place, through the built program: a regular
# report is replaced whole or not at all (also when a signal stops the
# run), keeps its permission bits and is reached through symbolic links;
# what cannot be replaced is written in place; "-" is standard input or
# standard output.
#   bash report_file_test.sh /path/to/natjoin
set -u
natjoin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$(dirname "$0")/../data" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
umask 022
passed=0 failed=0

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL $1: $2"; }
skip() { echo "skipped $1: $2"; }

cp "$data/worked.in" in.txt
want=$data/worked.report
printf 'an earlier report\n' > before

# leftovers FOLDER: the new files left in FOLDER, if any.
leftovers() { (cd "$1" && compgen -G '.natjoin-*'); }

# check NAME STATUS [REPORT]: the last run exited with STATUS, wrote
# nothing on standard error, REPORT (default: report) holds the report,
# and no new file is left beside it.
check() {
  local name=$1 want_status=$2 report=${3:-report}
  if [ "$status" != "$want_status" ]; then
    fail "$name" "exit status $status, expected $want_status; stderr '$(cat err)'"
  elif [ -s err ]; then fail "$name" "standard error '$(cat err)'"
  elif ! cmp -s "$report" "$want"; then fail "$name" "$report does not hold the report"
  elif [ -n "$(leftovers "$(dirname "$report")")" ]; then
    fail "$name" "left $(leftovers "$(dirname "$report")")"
  else return 0; fi
  return 1
}

# --- a signal during a long write: the run ends by that signal, the old
# report stands and the new file is gone. The input is a cross product of
# about 360 MB; the signal is sent as soon as the new file holds anything.
# The same input then goes to a pipe whose reader stops after one byte.
python3 - <<'PY'
with open("cross.in", "w") as f:
    f.write("A * B\n\nA(a char(100))\n")
    f.writelines("'%s%05d'\n" % ("x" * 60, i) for i in range(10000))
    f.write("\nB(b int)\n")
    f.writelines("%d\n" % i for i in range(500))
PY
for signal in HUP INT PIPE TERM; do
  name="SIG$signal during the write"
  mkdir "sig$signal" && cp before "sig$signal/report"
  # env gives natjoin the default action of every signal, whatever this
  # script was started with (a background job ignores SIGINT).
  env --default-signal "$natjoin" cross.in "sig$signal/report" 2> err & pid=$!
  for _ in $(seq 3000); do
    new=$(leftovers "sig$signal") && [ -s "sig$signal/$new" ] && break
    sleep 0.01
  done
  kill -s "$signal" "$pid"
  { wait "$pid"; } 2> /dev/null; status=$?
  if [ "$status" != $((128 + $(kill -l "$signal"))) ]; then
    fail "$name" "exit status $status, expected 128 + SIG$signal"
  elif ! cmp -s "sig$signal/report" before; then fail "$name" "the old report changed"
  elif [ -n "$(leftovers "sig$signal")" ]; then fail "$name" "left $(leftovers "sig$signal")"
  else pass; fi
  rm -rf "sig$signal"
done

# --- a reader that closes the pipe early ends the run by SIGPIPE, as it
# ends any filter
env --default-signal=PIPE "$natjoin" cross.in - 2> err | head -c 1 > /dev/null
status=${PIPESTATUS[0]}
if [ "$status" != 141 ]; then
  fail "pipe closed by its reader" "exit status $status, expected 141; stderr '$(cat err)'"
else pass; fi

rm cross.in

# --- permission bits: a replaced report keeps its own, a new one takes
# 0666 less the umask
for case in "keeps 640:640:022" "keeps 604:604:077" "new, umask 077:new:077" \
            "new, umask 002:new:002"; do
  IFS=: read -r name mode mask <<< "$case"
  rm -f report
  if [ "$mode" = new ]; then mode=$(printf '%o' $((0666 & ~0$mask)))
  else cp before report && chmod "$mode" report; fi
  (umask "$mask"; "$natjoin" in.txt report 2> err); status=$?
  check "mode $name" 0 || continue
  got=$(stat -c %a report)
  if [ "$got" = "$mode" ]; then pass; else fail "mode $name" "mode $got, expected $mode"; fi
done

# --- symbolic links are followed: the file that the link names is replaced
# by a new file made beside it, and the link stays a link
mkdir -p links/inner target
# Each case: name, the link's target, the file that it names in the end.
while IFS=: read -r name to file; do
  ln -s "$to" "links/inner/link-$name"
  rm -f "$file"
  [ "$name" = dangling ] || cp before "$file"
  inode=$(stat -c %i "$file" 2> /dev/null)
  "$natjoin" in.txt "links/inner/link-$name" 2> err; status=$?
  if ! [ -L "links/inner/link-$name" ]; then fail "link $name" "the link is gone"
  elif [ "$(stat -c %i "$file")" = "$inode" ]; then
    fail "link $name" "$file was written in place, not replaced"
  elif [ -n "$(leftovers target)" ]; then fail "link $name" "left $(leftovers target)"
  elif check "link $name" 0 "$file"; then pass; fi
done <<CASES
absolute:$work/target/abs:target/abs
relative:../../target/rel:target/rel
dangling:../../target/missing:target/missing
chain:link-relative:target/rel
CASES

# --- written in place: a report with a second hard link, /dev/null, a FIFO
cp before report && ln report other-name
inode=$(stat -c %i report)
"$natjoin" in.txt report 2> err; status=$?
if check "hard link" 0 other-name; then
  if [ "$(stat -c %i report)" = "$inode" ]; then pass
  else fail "hard link" "the report was replaced, breaking the link"; fi
fi
rm other-name

"$natjoin" in.txt /dev/null 2> err; status=$?
if [ "$status" != 0 ] || [ -s err ] || ! [ -c /dev/null ]; then
  fail "/dev/null" "exit status $status, stderr '$(cat err)'; /dev/null must stay a device"
else pass; fi

mkfifo fifo
cat fifo > from-fifo & reader=$!
"$natjoin" in.txt fifo 2> err; status=$?
wait "$reader"
if ! [ -p fifo ]; then fail "FIFO" "the FIFO is gone"
elif check "FIFO" 0 from-fifo; then pass; fi

# --- a folder that takes no new file, with a report that may be written:
# in place. Root is run as nobody here, so that permissions bite.
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv > /dev/null &&
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
if [ "$(id -u)" = 0 ] && [ ${#as_user[@]} = 0 ]; then
  skip "read-only folder" "running as root without setpriv, which writes any folder"
else
  mkdir locked && cp before locked/report && chmod 666 locked/report && chmod 555 locked
  "${as_user[@]}" "$natjoin" in.txt locked/report 2> err; status=$?
  check "read-only folder" 0 locked/report && pass
  chmod 755 locked
fi

# --- standard input and standard output
"$natjoin" - report < in.txt 2> err; status=$?
check "input -" 0 && pass
"$natjoin" in.txt - > out 2> err; status=$?
check "report -" 0 out && pass
cp in.txt ./- && rm -f report
"$natjoin" ./- ./- 2> err; status=$?
check "a file named -" 0 ./- && pass
rm ./-

# Messages name them (standard input) and (standard output).
printf 'R\n\nR(a int)\n1,2\n' | "$natjoin" - report > out 2> err; status=$?
msg="natjoin: (standard input):4: 2 values for table 'R' with 1 column, declared at line 3"
if [ "$status" != 2 ] || [ "$(cat err)" != "$msg" ]; then
  fail "error in standard input" "exit status $status, stderr '$(cat err)'"
else pass; fi
"$natjoin" in.txt - > /dev/full 2> err; status=$?
msg="natjoin: cannot write report file '(standard output)': No space left on device"
if [ "$status" != 2 ] || [ "$(cat err)" != "$msg" ]; then
  fail "standard output full" "exit status $status, stderr '$(cat err)'"
else pass; fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
