#!/usr/bin/env bash
# A report that is a file bind-mounted on its name is written in place from
# the start, and its room is judged on its own file system: a report that
# does not fit there is refused before anything is written, the old one
# kept, whether the mounted file lies on another file system (a small
# tmpfs) or on the same one as the name it is mounted on; one that fits
# there once, though not beside a new file, is written. Needs root to
# mount; exits 77 (skipped) without it.
#   bash bind_mount_test.sh /path/to/natjoin
set -u
natjoin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$(dirname "$0")/../data" && pwd)
[ "$(id -u)" = 0 ] || { echo "skipped: needs root to mount"; exit 77; }
work=$(mktemp -d)
trap 'for m in "$work"/reports/* "$work"/small/* "$work"/small; do
        mountpoint -q "$m" && umount "$m"; done
      rm -rf "$work"' EXIT
cd "$work"
mkdir small reports
if ! mount -t tmpfs -o size=32k natjoin-test small 2> /dev/null; then
  echo "skipped: cannot mount a tmpfs here"; exit 77
fi
passed=0 failed=0

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL $1: $2"; }

# rows N: a table of N rows of a 20-byte text, some 27 N bytes, which the
# report holds twice. 1,500 rows do not fit the 32 KiB; 450 fit once, but
# not beside a new file of their size.
rows() {
  printf 'big\n\nT(a int, b char(20))\n'
  for ((i = 0; i < $1; ++i)); do printf "%d,'xxxxxxxxxxxxxxxxxxxx'\n" "$i"; done
}
rows 1500 > big.in
rows 450 > medium.in
cp "$data/worked.in" small.in
for input in big medium small; do "$natjoin" $input.in $input.want 2> /dev/null; done
old='OLD REPORT KEEP ME'

# Each case: name, the mounted file, the name it is mounted on, the input,
# and what the run must do: refuse (too big) or write the report.
while IFS='|' read -r name file on input outcome; do
  echo "$old" > "$file"
  : > "$on" && mount --bind "$file" "$on"
  "$natjoin" "$input" "$on" > out 2> err; status=$?
  folder=$(dirname "$on")
  if [ "$outcome" = refuse ]; then
    pattern="^natjoin: cannot write report file '$on': it needs [0-9,]+ rows, [0-9.]+ [KMGT]?i?B; the file system has [0-9.]+ [KMGT]?i?B available$"
    if [ "$status" != 2 ] || ! [[ "$(cat err)" =~ $pattern ]]; then
      fail "$name" "exit status $status, stderr '$(cat err)'"
    elif [ "$(cat "$file")" != "$old" ]; then fail "$name" "the old report is lost"
    else pass; fi
  elif [ "$status" != 0 ] || [ -s err ] || ! cmp -s "$file" "${input%.in}.want"; then
    fail "$name" "exit status $status, stderr '$(cat err)'; the mounted file must hold the report"
  elif ! mountpoint -q "$on"; then fail "$name" "the report is no longer mounted"
  else pass; fi
  if [ -n "$(cd "$folder" && compgen -G '.natjoin-*')" ]; then
    fail "$name" "left $(cd "$folder" && compgen -G '.natjoin-*')"
  fi
  umount "$on"
done <<CASES
another file system, too big|small/real|reports/report|big.in|refuse
another file system, fits|small/real|reports/report|small.in|write
one file system, too big|small/real|small/report|big.in|refuse
one file system, fits|small/real|small/report|small.in|write
one file system, fits once|small/real|small/report|medium.in|write
CASES

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
