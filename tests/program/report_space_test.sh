#!/usr/bin/env bash
# A report file that is known not to fit its file system is refused before
# anything is written: the old report stands and nothing is left beside
# it. Standard output, pipes and devices are never refused. The first cases
# need a report larger than any file system (a cross product of 10^10
# rows); the rest run on a 1 MiB tmpfs, where root may mount one.
#   bash report_space_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"
at_exit 'mountpoint -q "$work/small" && umount "$work/small"'

printf 'an earlier report\n' > before

# bytes SIZE: the bytes that a size shown in binary units stands for.
bytes() {
  awk -v size="$1" 'BEGIN {
    split(size, part, " "); n = index("KMGTPE", substr(part[2], 1, 1))
    printf "%.0f", part[1] * 1024 ^ (part[2] ~ /^bytes?$/ ? 0 : n) }'
}

# refused NAME PATH [OLD [CAUSE]]: the last run refused the report at PATH,
# which is missing or (OLD) still holds the file OLD, named the rows and
# the sizes (and CAUSE, when given), and left nothing beside it.
refused() {
  local name=$1 path=$2 old=${3:-} cause=${4:-} needs has
  local size='[0-9.]+ (bytes?|[KMGTPE]iB)'
  local pattern="^natjoin: cannot write report file '$path': it needs [0-9,]+ rows, (at least )?($size); the file system has ($size) available(; .*)?$"
  if [ "$status" != 2 ] || ! [[ "$(cat err)" =~ $pattern ]]; then
    fail "$name" "exit status $status, stderr '$(cat err)'"
    return
  fi
  needs=$(bytes "${BASH_REMATCH[2]}") has=$(bytes "${BASH_REMATCH[4]}")
  if awk -v n="$needs" -v h="$has" 'BEGIN { exit !(n <= h) }'; then
    fail "$name" "refused $needs bytes with $has available"
  elif [ -n "$cause" ] && [[ "$(cat err)" != *"; $cause"* ]]; then
    fail "$name" "the message does not say '$cause'"
  elif [ -n "$old" ] && ! cmp -s "$path" "$old"; then fail "$name" "the old report changed"
  elif [ -z "$old" ] && [ -e "$path" ]; then fail "$name" "$path was made"
  elif [ -n "$(leftovers "$(dirname "$path")")" ]; then
    fail "$name" "a new file was left beside $path"
  else pass; fi
}

# --- larger than any file system: A(10,000 rows) x B(100) x C(10,000 rows
# of five 100-byte texts), some 5 * 10^12 bytes. A size limit keeps a run
# that does not know this size from filling the disk: it fails on its first
# block of the limit instead, which is a failure of the check.
python3 - <<'PY'
with open("huge.in", "w") as f:
    f.write("A * B * C\n\nA(a int)\n")
    f.writelines("%d\n" % i for i in range(10000))
    f.write("\nB(b int)\n")
    f.writelines("%d\n" % i for i in range(100))
    f.write("\nC(c1 char(100), c2 char(100), c3 char(100), c4 char(100), c5 char(100))\n")
    text = "'%s%%05d'" % ("z" * 95)
    f.writelines(",".join([text % i] * 5) + "\n" for i in range(10000))
PY
mkdir huge && cp before huge/old && cp before huge/linked && ln huge/linked huge/link2
huge() { (ulimit -f 20480; "$natjoin" huge.in "$@" 2> err); status=$?; }
huge huge/report
if grep -q 'File too large' err; then
  fail "a report larger than its file system" "the size of its result was not known ahead"
else
  cross="tables 'A' and 'B' share no column: every row of one is paired with every row of the other; table 'C' shares no column with the tables before it"
  refused "a new report larger than any file system" huge/report "" "$cross"
  huge huge/old
  refused "an old report, larger than any file system" huge/old before
  huge --csv huge/old
  refused "a CSV larger than any file system" huge/old before "$cross"
  huge --result-only huge/old
  refused "a result alone larger than any file system" huge/old before
  # A file with two links is written in place, and is refused all the same.
  huge huge/linked
  refused "a report with two links" huge/linked before
fi
# Not refused: a device, and standard output into a pipe.
huge /dev/full
msg="natjoin: cannot write report file '/dev/full': No space left on device"
if [ "$status" != 2 ] || [ "$(cat err)" != "$msg" ]; then
  fail "a device" "exit status $status, stderr '$(cat err)'"
else pass; fi
env --default-signal=PIPE "$natjoin" huge.in - 2> err | head -c 1000 > /dev/null
status=${PIPESTATUS[0]}
if [ "$status" != 141 ] || [ -s err ]; then
  fail "standard output into a pipe" "exit status $status, stderr '$(cat err)'"
else pass; fi
rm huge.in

# --- a 1 MiB tmpfs
mkdir small
if ! mount -t tmpfs -o size=1M natjoin-test small 2> /dev/null; then
  skip "a 1 MiB file system" "cannot mount a tmpfs here"
  finish
  exit
fi
# rows TEXTS: a table of TEXTS rows of 100 bytes, which the report holds
# twice (as input and as result): 2060041 bytes for 10,000 rows.
rows() {
  python3 -c "
import sys
sys.stdout.write('R\n\nR(a char(100))\n')
sys.stdout.writelines(\"'%s%05d'\n\" % ('y' * 95, i) for i in range($1))"
}
rows 10000 > large.in
rows 3000 > third.in
"$natjoin" third.in third.report

"$natjoin" large.in small/report 2> err; status=$?
refused "a new report larger than a small file system" small/report
cp before small/report
"$natjoin" large.in small/report 2> err; status=$?
refused "an old report, larger than a small file system" small/report before
# The old report's space is free only once the new one has replaced it:
# 618 KB cannot replace 618 KB in 1 MiB.
cp third.report small/report
"$natjoin" third.in small/report 2> err; status=$?
refused "replacing a report that takes half the space" small/report third.report

rm small/report
"$natjoin" "$data/worked.in" small/report 2> err; status=$?
if [ "$status" != 0 ] || [ -s err ] || ! cmp -s small/report "$data/worked.report"; then
  fail "a report that fits" "exit status $status, stderr '$(cat err)'"
else pass; fi
rm small/report

"$natjoin" large.in - > small/out 2> err; status=$?
msg="natjoin: cannot write report file '(standard output)': No space left on device"
if [ "$status" != 2 ] || [ "$(cat err)" != "$msg" ]; then
  fail "standard output into a file system too small" "exit status $status, stderr '$(cat err)'"
else pass; fi

finish
