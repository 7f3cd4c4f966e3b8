#!/usr/bin/env bash
# Which file the report goes into, when other users and other writers
# change the report's name while natjoin opens it, and in folders that keep
# their names: a link that another user makes in a sticky folder is never
# followed where the kernel would refuse it (fs.protected_symlinks); a file
# that the kernel's rule of sticky folders keeps from the runner
# (fs.protected_regular) is refused with the kernel's reason, nothing
# written; a report that another writer renames into place meanwhile is
# never emptied; an append-only or immutable folder is written in place and
# nothing is left in it; a report written in place may use the room that
# its own old blocks free. Needs root (other users, the kernel's settings,
# chattr, a mount); exits 77 without it. The races are made certain with
# the fault-injection build's pause before each system call in turn; any
# other build races for real, a bounded number of runs.
#   bash report_target_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
command -v setpriv > /dev/null || { echo "skipped: needs setpriv"; exit 77; }
chmod 755 "$work"
umask 022
rival=(setpriv --reuid=65534 --regid=65534 --clear-groups --)

cp "$data/worked.in" in.txt
want=$data/worked.report
printf 'an earlier report\n' > before

# with_setting NAME VALUE COMMAND...: runs COMMAND with the kernel's setting
# fs.NAME at VALUE, and puts the setting back at once.
with_setting() {
  local setting=/proc/sys/fs/$1 value=$2 was
  shift 2
  was=$(cat "$setting")
  echo "$value" > "$setting"
  "$@"
  local result=$?
  echo "$was" > "$setting"
  return $result
}

# pausing: whether natjoin is the fault-injection build, which pauses on
# request. calls ARGS...: how many system calls a run of natjoin makes.
pausing() { NATJOIN_FAIL=count "$natjoin" --version 2>&1 > /dev/null | grep -q '^natjoin: faults:'; }
calls() { NATJOIN_FAIL=count "$natjoin" "$@" 2>&1 > /dev/null | sed -n 's/.*allocations, \([0-9]*\) calls$/\1/p'; }

# paused_run CALL ACTION ARGS...: runs natjoin with ARGS, paused before its
# system call number CALL, and evaluates ACTION during the pause (not at
# all when the run ends first); sets status.
paused_run() {
  local call=$1 action=$2
  shift 2
  rm -f err
  NATJOIN_FAIL=pause:$call:300 "$natjoin" "$@" > out 2> err &
  local pid=$! paused="^natjoin: faults: pause at call $call\$"
  until grep -q "$paused" err 2> /dev/null || ! kill -0 "$pid" 2> /dev/null; do
    sleep 0.01
  done
  grep -q "$paused" err && eval "$action"
  wait "$pid"
  status=$?
}

# The real races run a bounded number of times: a sanitized program takes
# some twenty times as long to start, so it races fewer rounds.
if sanitized; then races=20; else races=100; fi

# --- a symbolic link that another user makes in a sticky, world-writable
# folder, to a file of root's in a folder of root's, while root's run
# chooses its report there: never followed, the file untouched.
mkdir -m 1777 sticky && mkdir -m 700 secret
printf 'root only\n' > secret/file && chmod 600 secret/file
link_race() {
  local problem=
  with_setting protected_symlinks 1 "${rival[@]}" ln -s "$work/secret/file" sticky/report
  with_setting protected_symlinks 1 run in.txt sticky/report
  rm -f sticky/report
  if [ "$status" != 2 ] || [ "$(cat err)" != "natjoin: cannot write report file 'sticky/report': Permission denied" ]; then
    problem="a link made before the run: exit status $status, stderr '$(cat err)'"
  fi
  if pausing; then
    local call count
    count=$(calls in.txt sticky/report)
    for ((call = 1; call <= count; ++call)); do
      with_setting protected_symlinks 1 paused_run "$call" \
        '"${rival[@]}" ln -s "$work/secret/file" sticky/report 2> /dev/null' in.txt sticky/report
      rm -f sticky/report
      grep -qx 'root only' secret/file || { problem="the link made at call $call was followed"; break; }
    done
  else
    # A rival that makes and removes the link without end.
    "${rival[@]}" perl -e 'for (;;) { symlink $ARGV[0], $ARGV[1]; unlink $ARGV[1] }' \
      "$work/secret/file" "$work/sticky/report" &
    local racer=$! round
    sleep 0.2
    for ((round = 1; round <= races; ++round)); do
      with_setting protected_symlinks 1 "$natjoin" in.txt sticky/report 2> /dev/null
      grep -qx 'root only' secret/file || { problem="followed a link in run $round"; break; }
      [ -L sticky/report ] || rm -f sticky/report
    done
    kill "$racer"; wait "$racer" 2> /dev/null
    rm -f sticky/report
  fi
  verdict "a rival's link in a sticky folder" "$problem"
}
link_race

# --- the kernel's rule of sticky folders: a file that belongs neither to
# the runner nor to the folder's owner may not be opened to be written when
# the folder is world-writable (fs.protected_regular 1), or group-writable
# (2). Refused with the kernel's reason and the file untouched; written
# wherever the rule allows. Each case: the setting, the folder's mode and
# owner, the file's owner, who runs natjoin, and whether it is written.
while IFS='|' read -r level mode folder_owner file_owner runner written; do
  name="protected_regular $level, folder $mode of $folder_owner, file of $file_owner, run by $runner"
  rm -rf rule && mkdir rule && chmod "$mode" rule && chown "$folder_owner" rule
  cp before rule/report && chmod 666 rule/report && chown "$file_owner" rule/report
  command=(run in.txt rule/report)
  [ "$runner" = root ] || command=(eval '"${rival[@]}" "$natjoin" in.txt rule/report > out 2> err; status=$?')
  with_setting protected_regular "$level" "${command[@]}"
  if [ "$written" = yes ]; then
    problem=
    [ "$status" = 0 ] && [ ! -s err ] && cmp -s rule/report "$want" ||
      problem="exit status $status, stderr '$(cat err)'; the report must be written"
  elif [ "$status" != 2 ] || [ "$(cat err)" != "natjoin: cannot write report file 'rule/report': Permission denied" ]; then
    problem="exit status $status, stderr '$(cat err)'; expected the kernel's refusal"
  elif ! cmp -s rule/report before; then problem="the file changed"
  else problem=; fi
  [ -z "$problem" ] && [ -n "$(leftovers rule)" ] && problem="left $(leftovers rule)"
  verdict "$name" "$problem"
done <<'CASES'
1|1777|0:0|65534:65534|root|no
2|1777|0:0|65534:65534|root|no
1|1777|0:0|0:0|root|yes
1|1777|65534:65534|65534:65534|root|yes
1|1777|0:0|1:1|nobody|no
1|1777|0:0|65534:65534|nobody|yes
1|1770|0:65534|1:65534|root|yes
2|1770|0:65534|1:65534|root|no
1|0777|0:0|65534:65534|root|yes
0|1777|0:0|65534:65534|root|yes
CASES
rm -rf rule

# --- another writer renames its complete report over the report while
# natjoin opens it, and natjoin's own write then fails (a file-size limit):
# the other writer's report stays whole, nothing is left. A cross product
# of about 1.6 MB; the limit is 400 KiB.
python3 -c "
print('T'); print()
print('A(a int)')
for i in range(1000): print(1000000 + i)
print(); print('B(b int)')
for i in range(100): print(1000000 + i)" > cross.in
printf 'COMPLETE REPORT OF ANOTHER RUN\n' > other
mkdir replaced
limited() { (ulimit -f 400; "$natjoin" "$@"); }
replaced_race() {
  local problem=
  if pausing; then
    local call count
    cp before replaced/report
    count=$(calls cross.in replaced/report)
    for ((call = 1; call <= count; ++call)); do
      cp before replaced/report
      (ulimit -f 400; paused_run "$call" \
        'cp other replaced/new && mv replaced/new replaced/report' cross.in replaced/report
       exit "$status")
      status=$?
      if grep -q 'pause at call' err && ! cmp -s replaced/report other; then
        problem="replaced at call $call: exit status $status, the report holds $(head -c 40 replaced/report | tr "\n" " "); stderr $(cat err)"
        break
      fi
    done
  else
    # Another writer that renames its report over the report without end,
    # until the report holds anything else.
    cp other replaced/report
    perl -e 'my $text = "COMPLETE REPORT OF ANOTHER RUN\n";
      while (!-e "replaced/stop") {
        last if -s "replaced/report" != length $text;
        open my $f, ">", "replaced/new" or die; print $f $text; close $f;
        rename "replaced/new", "replaced/report";
      }' &
    local replacer=$! round
    for ((round = 1; round <= races * 3 / 2; ++round)); do
      limited cross.in replaced/report 2> /dev/null
      cmp -s replaced/report other || { problem="run $round destroyed the other writer's report"; break; }
    done
    touch replaced/stop && wait "$replacer"
    rm -f replaced/stop replaced/new
  fi
  [ -z "$problem" ] && [ -n "$(leftovers replaced)" ] && problem="left $(leftovers replaced)"
  verdict "a report renamed into place meanwhile" "$problem"
}
replaced_race
rm -rf replaced

# --- folders that keep their names (chattr +a, +i): the report is written
# in place, as a shell's '>' writes it, and nothing else is made there; a
# new report in an immutable folder is refused with the system's reason.
mkdir kept
if ! chattr +a kept 2> /dev/null; then
  skip "append-only and immutable folders" "this file system has no such flags"
else
  chattr -a kept
  at_exit 'chattr -a -i "$work/kept" 2> /dev/null'
  # Each case: the flag, the options, the report's name (old: there is one
  # before the run), and the outcome.
  while IFS='|' read -r flag options report outcome; do
    name="chattr +$flag folder, ${options:-no option}, $report report"
    chattr -a -i kept
    rm -f kept/* kept/.natjoin-*
    [ "$report" = old ] && cp before kept/old
    "$natjoin" $options in.txt - > expected 2> /dev/null
    chattr +"$flag" kept
    run $options in.txt "kept/$report"
    listing=$(ls -A kept | tr '\n' ' ')
    if [ "$outcome" = written ]; then
      problem=
      [ "$status" = 0 ] && [ ! -s err ] && cmp -s "kept/$report" expected ||
        problem="exit status $status, stderr '$(cat err)'; the report must be written"
    elif [ "$status" != 2 ] || [ "$(cat err)" != "natjoin: cannot write report file 'kept/$report': Operation not permitted" ]; then
      problem="exit status $status, stderr '$(cat err)'"
    else problem=; fi
    [ -z "$problem" ] && [ "$listing" != "$([ "$outcome" = refused ] || echo "$report ")" ] &&
      problem="the folder holds $listing"
    verdict "$name" "$problem"
  done <<'CASES'
a||old|written
a||new|written
a|--csv|old|written
i||old|written
i||new|refused
CASES
  chattr -a -i kept
fi

# --- a report written in place (here one with two hard links) is emptied
# before it is written, which frees its blocks: a report that fits in them
# and the room left is written; one that does not is refused, the old
# report kept. A 4 MiB file system; the report is about 2 MB.
python3 -c "
print('T'); print()
print('A(a int)')
for i in range(1000): print(1000000 + i)
print(); print('B(b int)')
for i in range(125): print(1000000 + i)" > room.in
"$natjoin" room.in room.want
mkdir small
if ! mount -t tmpfs -o size=4m natjoin-test small 2> /dev/null; then
  skip "room freed in place" "cannot mount a tmpfs here"
else
  at_exit 'umount "$work/small" 2> /dev/null'
  # Each case: the old report's size, the filler's size beside it, in KiB,
  # and the outcome.
  while IFS='|' read -r old filler outcome; do
    name="old report of $old KiB, $filler KiB besides"
    rm -f small/*
    head -c $((filler * 1024)) /dev/zero > small/filler
    head -c $((old * 1024)) /dev/zero > small/report && ln small/report small/link
    run room.in small/report
    if [ "$outcome" = written ]; then
      problem=
      [ "$status" = 0 ] && [ ! -s err ] && cmp -s small/link room.want ||
        problem="exit status $status, stderr '$(cat err)'; the report must be written"
    elif [ "$status" != 2 ] || ! grep -q "^natjoin: cannot write report file 'small/report': it needs" err; then
      problem="exit status $status, stderr '$(cat err)'; expected a refusal"
    elif [ "$(stat -c %s small/report)" != $((old * 1024)) ]; then problem="the old report changed"
    else problem=; fi
    verdict "$name" "$problem"
  done <<'CASES'
3072|0|written
1024|2560|refused
CASES
  umount small
fi

finish
