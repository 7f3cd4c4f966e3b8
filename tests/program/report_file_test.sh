#!/usr/bin/env bash
# How the report reaches its place, through the built program: a regular
# report is replaced whole or not at all (also when any signal stops the
# run), keeps its permission bits, owner and group, is reached through
# symbolic links and through a folder path of any length; what cannot be
# replaced, or is no file, is written in place; a new file that cannot be
# made for another reason is an error; "-" is standard input or standard
# output. Cases that need root, setpriv or a mount say when they are
# skipped.
#   bash report_file_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"
at_exit 'umount "$work/bound/report" "$work/few-inodes" 2> /dev/null'
chmod 755 "$work"
umask 022

cp "$data/worked.in" in.txt
want=$data/worked.report
printf 'an earlier report\n' > before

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

# --- a signal during a long write: the run ends by that signal and leaves
# the folder as it was, the old report and nothing else. That holds for
# SIGKILL too where the file system makes unnamed files, and for every
# signal whose default action ends a process. The input is a cross product
# of about 360 MB; the signal is sent as soon as the new file holds bytes.
# The same input then goes to a pipe whose reader stops after one byte.
python3 - <<'PY'
with open("cross.in", "w") as f:
    f.write("A * B\n\nA(a char(100))\n")
    f.writelines("'%s%05d'\n" % ("x" * 60, i) for i in range(10000))
    f.write("\nB(b int)\n")
    f.writelines("%d\n" % i for i in range(500))
PY
# signal_during_write NUMBER FOLDER: runs natjoin on cross.in into
# FOLDER/report, sends it signal NUMBER as soon as it has a file in FOLDER
# open, other than the report, that holds bytes (the new file, named or
# not), and sets status to how the run ended, as the shell tells it. The
# write is fast: the run is started, and watched, from one process.
signal_during_write() {
  python3 - "$natjoin" "$@" <<'PY'
import os, subprocess, sys, time
natjoin, number, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3] + "/"
# env gives natjoin the default action of every signal, whatever this
# script was started with (a background job ignores SIGINT). Under the
# address sanitizer, which reports SIGSEGV, SIGBUS and SIGFPE itself, those
# keep their default action too.
asan = os.environ.get("ASAN_OPTIONS", "")
asan += (":" if asan else "") + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0"
run = subprocess.Popen(["env", "--default-signal", "ASAN_OPTIONS=" + asan,
                        natjoin, "cross.in", folder + "report"],
                       stderr=subprocess.DEVNULL)
fds = "/proc/%d/fd" % run.pid

def writing():
    try:
        for fd in os.listdir(fds):
            path = os.path.join(fds, fd)
            target = os.readlink(path)
            if (target.startswith(folder) and target != folder + "report"
                    and os.stat(path).st_size > 0):
                return True
    except OSError:
        pass
    return False

while run.poll() is None and not writing():
    time.sleep(0.001)
if run.poll() is None:
    run.send_signal(number)
code = run.wait()
sys.exit(128 - code if code < 0 else code)
PY
  status=$?
}
signals="HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM TERM
         STKFLT XCPU VTALRM PROF IO PWR SYS RTMIN RTMIN+5 RTMAX"
python3 -c "import os; os.close(os.open('.', os.O_TMPFILE | os.O_WRONLY))" 2> /dev/null &&
  signals="KILL $signals" ||
  skip "SIGKILL during the write" "this file system makes no unnamed file"
ulimit -c 0  # no core files from the signals that dump one
for signal in $signals; do
  name="SIG$signal during the write"
  mkdir "sig$signal" && cp before "sig$signal/report"
  signal_during_write "$(kill -l "$signal")" "$work/sig$signal"
  if [ "$status" != $((128 + $(kill -l "$signal"))) ]; then
    fail "$name" "exit status $status, expected 128 + SIG$signal"
  elif ! cmp -s "sig$signal/report" before; then fail "$name" "the old report changed"
  elif [ "$(ls -A "sig$signal")" != report ]; then
    fail "$name" "left $(ls -A "sig$signal" | grep -vx report)"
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

# --- reports that are not files, as the kernel's links in /dev/fd and
# /proc/self/fd lead to them: written in place, and nothing is made in the
# folder. The removed file's descriptor is 3.
mkdir targets && cp in.txt targets && cd targets
exec 3> gone && rm gone
: > err
listing=$(ls -A)
while IFS='|' read -r name command; do
  (set -o pipefail; eval "$command") 2> err; status=$?
  if check "$name" 0 out; then
    if [ "$(ls -A | grep -vx out)" != "$listing" ]; then
      fail "$name" "the folder holds $(ls -A | tr '\n' ' ')"
    else pass; fi
  fi
  rm -f out
done <<'CASES'
/dev/stdout into a pipe|"$natjoin" in.txt /dev/stdout | cat > out
/dev/fd/1 into a pipe|"$natjoin" in.txt /dev/fd/1 | cat > out
/proc/self/fd/1 into a pipe|"$natjoin" in.txt /proc/self/fd/1 | cat > out
process substitution|"$natjoin" in.txt >(cat > out) && wait $!
a removed file's descriptor|"$natjoin" in.txt /dev/fd/3 && cat /dev/fd/3 > out
CASES
exec 3>&-
cd ..
# A file that the kernel makes refuses the report with the system's reason.
"$natjoin" in.txt /proc/version 2> err; status=$?
pattern="^natjoin: cannot write report file '/proc/version': (Permission denied|Input/output error)$"
if [ "$status" != 2 ] || ! [[ "$(cat err)" =~ $pattern ]]; then
  fail "/proc/version" "exit status $status, stderr '$(cat err)'"
else pass; fi

# --- owner and group: a replaced report keeps them, with its mode; where
# a new file may not take them, the report is written in place. Each case:
# name, the report's owner and group, who runs natjoin (a member of group
# 100, or root), and whether the report is replaced (a new inode).
if [ "$(id -u)" != 0 ]; then
  skip "owner and group" "only root can give a report to other users"
else
  mkdir shared && chmod 777 shared
  while IFS='|' read -r name owner runner replaced; do
    runner=(${runner/member/setpriv --reuid=65534 --regid=65534 --groups=100 --})
    runner=(${runner[@]/root/})
    if [ ${#runner[@]} != 0 ] && ! command -v setpriv > /dev/null; then
      skip "$name" "no setpriv"; continue
    fi
    cp before shared/report && chown "$owner" shared/report && chmod 664 shared/report
    inode=$(stat -c %i shared/report)
    "${runner[@]}" "$natjoin" in.txt shared/report 2> err; status=$?
    check "$name" 0 shared/report || continue
    got="$(stat -c %u:%g:%a shared/report) $([ "$(stat -c %i shared/report)" != "$inode" ] && echo replaced || echo 'in place')"
    if [ "$got" = "$owner:664 $replaced" ]; then pass
    else fail "$name" "the report is $got, expected $owner:664 $replaced"; fi
  done <<'CASES'
a member of the report's group who owns it|65534:100|member|replaced
a member of the report's group who does not own it|1:100|member|in place
root|1:100|root|replaced
CASES
fi

# --- a sticky folder (/tmp) with another user's writable report: only the
# report's or the folder's owner may rename over it, so it is written in
# place; as nobody, and as root without the capability to act as any
# file's owner. The kernel's rule of sticky folders is off for the case
# (report_target_test.sh holds natjoin to it).
if [ "$(id -u)" != 0 ] || ! setpriv --bounding-set=-fowner --inh-caps=-fowner -- true 2> /dev/null; then
  skip "sticky folder" "needs root and setpriv"
else
  mkdir sticky && chmod 1777 sticky && chown 2 sticky
  for runner in "setpriv --reuid=65534 --regid=65534 --clear-groups --" \
                "setpriv --bounding-set=-fowner --inh-caps=-fowner --"; do
    name="sticky folder, run by ${runner#setpriv }"
    cp before sticky/report && chown 1:1 sticky/report && chmod 666 sticky/report
    inode=$(stat -c %i sticky/report)
    protected=$(cat /proc/sys/fs/protected_regular)
    echo 0 > /proc/sys/fs/protected_regular
    $runner "$natjoin" in.txt sticky/report 2> err; status=$?
    echo "$protected" > /proc/sys/fs/protected_regular
    check "$name" 0 sticky/report || continue
    if [ "$(stat -c %i:%u sticky/report)" = "$inode:1" ]; then pass
    else fail "$name" "the report was replaced, or lost its owner"; fi
  done
fi

# --- a report that is a mount point (a bind mount) cannot be renamed over:
# the complete new file is copied into it
mkdir bound && cp before bound/report && cp before elsewhere
if ! mount --bind elsewhere bound/report 2> /dev/null; then
  skip "bind-mounted report" "cannot mount here"
else
  "$natjoin" in.txt bound/report 2> err; status=$?
  check "bind-mounted report" 0 bound/report && check "bind-mounted report" 0 elsewhere &&
    pass
  umount bound/report
fi

# --- a report with an extended attribute (as an ACL is one) is written in
# place, so that it keeps it
cp before attributed
if ! python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.natjoin", b"kept")' \
       attributed 2> /dev/null; then
  skip "extended attribute" "the file system takes none"
else
  inode=$(stat -c %i attributed)
  "$natjoin" in.txt attributed 2> err; status=$?
  if check "extended attribute" 0 attributed; then
    kept=$(python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "user.natjoin").decode())' attributed 2> /dev/null)
    if [ "$(stat -c %i attributed)" != "$inode" ] || [ "$kept" != kept ]; then
      fail "extended attribute" "the report was replaced, or lost its attribute"
    else pass; fi
  fi
fi

# --- a folder path of 4,085 bytes: the report's path fits in PATH_MAX, the
# new file's would not; the report is replaced all the same
long=$work
while [ ${#long} -lt 3830 ]; do long=$long/$(printf '%0250d' 0); done
long=$long/$(printf '%0*d' $((4085 - ${#long} - 1)) 0)
mkdir -p "$long" && cp before "$long/r"
inode=$(stat -c %i "$long/r")
"$natjoin" in.txt "$long/r" 2> err; status=$?
if check "a folder path of ${#long} bytes" 0 "$long/r"; then
  if [ "$(stat -c %i "$long/r")" = "$inode" ]; then
    fail "a folder path of ${#long} bytes" "written in place, not replaced"
  else pass; fi
fi

# --- a new file that cannot be made for any other reason than the folder's
# refusal is an error with the system's reason (here a file system out of
# inodes), and the old report stays as it was
mkdir few-inodes
if ! mount -t tmpfs -o size=1M,nr_inodes=2,mode=755 natjoin-test few-inodes 2> /dev/null; then
  skip "no inode for the new file" "cannot mount a tmpfs here"
else
  cp before few-inodes/report
  "$natjoin" in.txt few-inodes/report 2> err; status=$?
  msg="natjoin: cannot write report file 'few-inodes/report': No space left on device"
  if [ "$status" != 2 ] || [ "$(cat err)" != "$msg" ]; then
    fail "no inode for the new file" "exit status $status, stderr '$(cat err)'"
  elif ! cmp -s few-inodes/report before || [ "$(ls -A few-inodes)" != report ]; then
    fail "no inode for the new file" "the folder changed"
  else pass; fi
  umount few-inodes
fi

# --- standard input and standard output
"$natjoin" - report < in.txt 2> err; status=$?
check "input -" 0 && pass
"$natjoin" in.txt - > out 2> err; status=$?
check "report -" 0 out && pass
cp in.txt ./- && rm -f report
"$natjoin" in.txt ./- 2> err; status=$?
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

finish
